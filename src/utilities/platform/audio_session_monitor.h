// The audio-session monitor: watches a set of named processes (the meeting applications), asks a
// per-application rule once a second whether each one holds a call, keeps the result as a
// snapshot and tells a listener when the set of sessions or one session's active state changes.
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One found process of a watched name. Copied by value.
struct SessionInfo {
  QString sessionKey;          // the watched name, "_" and the pid in decimal; the snapshot's key
  std::uint64_t pid = 0;       // second field of the chosen process line
  bool active = false;         // the rule's verdict; false when no rule is registered for the name
  bool inputRunning = false;   // the default input device is running (not known on Linux: false)
  bool outputRunning = false;  // the default output device is running (not known on Linux: false)
  QString inputDeviceName;     // default input device (not known on Linux: empty)
  QString outputDeviceName;    // default output device (not known on Linux: empty)
  double cpuUsage = 0.0;       // recent CPU share of the process in percent
  std::int32_t udpCount = 0;   // lines of the whole open-files text that mention "UDP"
};

// A rule: is this process in a call? Gets the record and the whole open-files text.
using SessionRule = std::function<bool(const SessionInfo&, const std::string&)>;

// Platform-neutral interface of the monitor. Every operation may be called from any thread but
// the polling thread; the listener runs on the polling thread with the monitor's lock held, so it
// must neither call the monitor nor block (it only queues work elsewhere).
class IAudioSessionMonitor {
 public:
  // Stops the polling thread (as Stop) before anything is freed.
  virtual ~IAudioSessionMonitor() = default;

  // Starts the polling thread; true, also when it already runs.
  virtual bool Start() = 0;
  // Ends the polling thread (waking its sleep at once) and empties the snapshot.
  virtual void Stop() = 0;
  // Passes are skipped until Resume; the snapshot keeps its content and the listener is not called.
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  // Replaces the watch list (duplicates collapse).
  virtual void SetMonitorProcesses(const std::vector<QString>& processes) = 0;
  // A shared copy of the current snapshot, keyed by sessionKey.
  virtual QHash<QString, SessionInfo> GetSessions() = 0;
  // Replaces the listener; an empty callable removes it. The argument: any session is active.
  virtual void SetSessionsChangedCallback(std::function<void(bool)> callback) = 0;
  // Stores the rule and the pid-selection mode for a process name, replacing an earlier one.
  // matchCoreAudioLine 0 takes the first process line, any other value the first line of the
  // platform's audio-library marker.
  virtual void RegisterSessionMatcher(const QString& processName, SessionRule rule, int matchCoreAudioLine) = 0;
};

// A new idle monitor for this platform; the thread starts with Start.
std::unique_ptr<IAudioSessionMonitor> CreateAudioSessionMonitor();
