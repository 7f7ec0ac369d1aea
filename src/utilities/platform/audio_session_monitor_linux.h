// The Linux audio-session monitor: one polling thread that, once a second, lists the processes of
// every watched name through an AudioSessionProbe, judges each with its registered rule and keeps
// the snapshot. The lock is held for a whole pass and while the listener runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "kov_build_config.h"
#include "utilities/platform/audio_session_monitor.h"
#include "utilities/platform/audio_session_probe.h"

class AudioSessionMonitorLinuxImpl final : public IAudioSessionMonitor {
 public:
  static constexpr std::chrono::milliseconds kPollInterval{1000};

  // `interval`: the sleep between passes (tests shorten it).
  explicit AudioSessionMonitorLinuxImpl(std::shared_ptr<KOV::AudioSessionProbe> probe,
                                        std::chrono::milliseconds interval = kPollInterval);
  ~AudioSessionMonitorLinuxImpl() override;

  AudioSessionMonitorLinuxImpl(const AudioSessionMonitorLinuxImpl&) = delete;
  AudioSessionMonitorLinuxImpl& operator=(const AudioSessionMonitorLinuxImpl&) = delete;

  bool Start() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  void SetMonitorProcesses(const std::vector<QString>& processes) override;
  QHash<QString, SessionInfo> GetSessions() override;
  void SetSessionsChangedCallback(std::function<void(bool)> callback) override;
  void RegisterSessionMatcher(const QString& processName, SessionRule rule, int matchCoreAudioLine) override;

#if KOV_TEST_SEAMS
  // Turns of the polling loop so far, skipped (paused) passes included.
  std::uint64_t PassesForTesting() const { return passes_.load(); }
#endif

 private:
  struct Matcher {
    SessionRule rule;
    std::uint8_t matchCoreAudioLine = 0;  // 0 or 1
  };

  void Run();
  void RunPass();  // with mutex_ held
  void StopThread();
  static bool Differ(const QHash<QString, SessionInfo>& before, const QHash<QString, SessionInfo>& after);

  std::atomic<bool> stop_{false};
  const std::chrono::milliseconds interval_;
  std::thread thread_;
  std::mutex mutex_;
  std::atomic<bool> paused_{false};
  std::unordered_set<QString> watched_;
  QHash<QString, SessionInfo> snapshot_;
  std::function<void(bool)> listener_;
  std::unordered_map<QString, Matcher> matchers_;

  const std::shared_ptr<KOV::AudioSessionProbe> probe_;
  std::mutex lifecycleMutex_;  // Start and Stop
  std::mutex sleepMutex_;      // the stop-wakeable sleep between passes
  std::condition_variable wake_;
  std::atomic<std::uint64_t> passes_{0};
};
