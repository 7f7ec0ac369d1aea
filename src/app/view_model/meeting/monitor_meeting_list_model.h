// KOV::MonitorMeetingListModel: turns what the audio-session monitor sees into meeting offers. It
// owns the monitor, keeps the list of known meeting applications, rebuilds its map of sessions on
// every change the monitor reports and, with automatic sessions on and the device as the audio
// input, asks the user interface to offer a meeting start 5 s after a call began (and a stop when
// a call ends after a meeting that such an offer started).
#pragma once

#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kov_build_config.h"
#include "utilities/common/common_enums.h"
#include "utilities/platform/audio_session_monitor.h"

namespace KOV {

class KovDevice;

// Two halves of one session, both filled from the same snapshot record.
struct SessionPair {
  SessionInfo first;
  SessionInfo second;
};

class MonitorMeetingListModel : public QObject {
  Q_OBJECT

 public:
  // The wait between a call's start and the offer.
  static constexpr std::chrono::milliseconds kConfirmationDelay{5000};

  // Loads the list, creates and starts the monitor, and pauses or resumes it per the stored setting.
  explicit MonitorMeetingListModel(QObject* parent = nullptr);
  // Clears the monitor's listener and stops its thread before anything else goes.
  ~MonitorMeetingListModel() override;

  MonitorMeetingListModel(const MonitorMeetingListModel&) = delete;
  MonitorMeetingListModel& operator=(const MonitorMeetingListModel&) = delete;

  // Hands over the current device (empty when none): cuts this object's connections to the
  // previous device, forgets who started the meeting under way and wires the new device.
  void SetDevice(std::shared_ptr<KovDevice>& device);

  // Reloads the list of applications from the built-in table and the stored enabled ids.
  void onUpdateList();
  void CreateSessionMonitor();
  // Hands every name of every listed application to the monitor.
  void UpdateSessionApp();
  void setUseAutoSession(bool on);
  bool userAutoSession() const { return useAutoSession_; }
  // Sets one application's enable flag and stores the enabled ids; an unknown id changes nothing.
  void setItemEnable(const QString& id, bool enable);
  // The listed applications, in the order they were announced.
  std::vector<CommonEnums::SessionApp> CurrentApps() const;
  // With a live device: emit sessionPairFound, respectively sessionPairLost.
  void openAutoSession();
  void stopAutoSession();
  void onClearAllItem();

#if KOV_TEST_SEAMS
  // Test only: list models created from now on get their monitor from `factory` (empty: the
  // platform's own) and wait `delay` before an offer (zero or less: kConfirmationDelay).
  static void SetMonitorFactoryForTest(std::function<std::unique_ptr<IAudioSessionMonitor>()> factory);
  static void SetConfirmationDelayForTest(std::chrono::milliseconds delay);
  bool AutoOpenedForTest() const { return autoOpened_; }
  QStringList PendingSessionsForTest() const { return pendingSessions_.keys(); }
#endif

 public slots:
  // Rebuilds the session map from the monitor's snapshot, offers a stop when the last call after
  // an automatic start ended, then looks for calls to confirm.
  void onRefreshSessions();
  // Starts a 5 s confirmation for every active session not yet pending.
  void onAudioUacInputChanged();
  // Logs "monitor pause" and pauses the monitor (its thread keeps running).
  void StopSessionMonitor();

 signals:
  void addSessionItem(const KOV::CommonEnums::SessionApp& app);
  void updateSessionItem(const KOV::CommonEnums::SessionApp& app);
  void clearAllItem();
  void sessionPairFound();
  void sessionPairLost();
  void useAutoSessionChanged();

 private:
  void OnSessionMonitorUpdate(bool anyActive);  // on the monitor's thread
  void OnAuthDevResumeMonitor();
  void OnAutoOpenSession(bool flag);
  void CheckAutoSessionRemind(const QString& pidKey);
  void ResumeSessionMonitor();
  std::shared_ptr<KovDevice> LiveDevice() const;

  std::unordered_map<std::string, CommonEnums::SessionApp> apps_;
  std::vector<std::string> appOrder_;  // ids of apps_ in the order they were announced
  std::weak_ptr<KovDevice> device_;
  std::vector<QMetaObject::Connection> deviceConnections_;
  std::unique_ptr<IAudioSessionMonitor> monitor_;
  QMap<QString, SessionPair> sessions_;  // by process id in decimal
  bool autoOpened_ = false;
  bool useAutoSession_ = false;
  QMap<QString, qint64> pendingSessions_;  // sessionKey -> detection time (ms since the epoch)
  std::chrono::milliseconds confirmationDelay_;
};

}  // namespace KOV
