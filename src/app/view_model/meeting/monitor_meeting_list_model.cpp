/*
 * Turns snapshots of audio sessions into prompts to start or stop a meeting on the device. The
 * monitor's callback queues onRefreshSessions, which replaces the map of sessions and runs
 * onAudioUacInputChanged; that starts a delayed check for a new active session, and
 * CheckAutoSessionRemind tests the conditions again before it offers a start. An accepted offer
 * returns through openAutoSession or stopAutoSession, whose signals SetDevice has connected to the
 * device. The device reports an automatic start through OnAutoOpenSession, and a stop is offered
 * only while that flag is set.
 */
#include "app/view_model/meeting/monitor_meeting_list_model.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <utility>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "devices/kov_device/kov_device.h"
#include "modules/analysis/event_tracker.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/meeting_rules.h"

namespace KOV {
namespace {

#if KOV_TEST_SEAMS
// Returned by reference, so the test setter and NewMonitor work on the same object; being local to
// the function, it is built at first use and not in static-initialization order.
std::function<std::unique_ptr<IAudioSessionMonitor>()>& MonitorFactory() {
  static std::function<std::unique_ptr<IAudioSessionMonitor>()> factory;
  return factory;
}

std::chrono::milliseconds& ConfirmationDelayOverride() {
  static std::chrono::milliseconds delay{0};
  return delay;
}
#endif

std::chrono::milliseconds ConfirmationDelay() {
#if KOV_TEST_SEAMS
  if (ConfirmationDelayOverride().count() > 0) return ConfirmationDelayOverride();
#endif
  return MonitorMeetingListModel::kConfirmationDelay;
}

std::unique_ptr<IAudioSessionMonitor> NewMonitor() {
#if KOV_TEST_SEAMS
  if (MonitorFactory()) return MonitorFactory()();
#endif
  return CreateAudioSessionMonitor();
}

// An empty sessionKey marks a half that carries no session. onRefreshSessions copies one record
// into both halves, so for its pairs this comes down to a single key, and BothActive and
// EitherActive give the same answer.
bool Complete(const SessionPair& pair) { return !pair.first.sessionKey.isEmpty() && !pair.second.sessionKey.isEmpty(); }

bool BothActive(const SessionPair& pair) { return pair.first.active && pair.second.active; }

bool EitherActive(const SessionPair& pair) { return pair.first.active || pair.second.active; }

// The meeting statuses in which the device records (1) or pauses (2) a meeting, or ends one (4).
bool InMeeting(int status) { return status == 1 || status == 2 || status == 4; }

// A missing account model counts as signed out.
bool SignedIn() {
  const std::shared_ptr<UserInformationViewModel> account = ModelManager::GetInstance()->GetUserInformationViewModel();
  return account && account->enableLogin();
}

}  // namespace

#if KOV_TEST_SEAMS
void MonitorMeetingListModel::SetMonitorFactoryForTest(std::function<std::unique_ptr<IAudioSessionMonitor>()> factory) {
  MonitorFactory() = std::move(factory);
}

void MonitorMeetingListModel::SetConfirmationDelayForTest(std::chrono::milliseconds delay) {
  ConfirmationDelayOverride() = delay;
}
#endif

// The order matters: the list must be filled before CreateSessionMonitor, which reads appOrder_
// for the names to watch. The monitor is started even with automatic sessions off and then paused,
// so that switching them on later needs no more than a resume.
MonitorMeetingListModel::MonitorMeetingListModel(QObject* parent)
    : QObject(parent), confirmationDelay_(ConfirmationDelay()) {
  useAutoSession_ = AppSettings::Singleton()->useAutoSession();
  onUpdateList();
  CreateSessionMonitor();
  if (!monitor_) return;
  if (useAutoSession_) {
    ResumeSessionMonitor();
  } else {
    StopSessionMonitor();
  }
}

MonitorMeetingListModel::~MonitorMeetingListModel() {
  // The listener goes first (this waits for a pass under way), then the thread: nothing can call
  // into this object once its members start to go.
  if (monitor_) {
    monitor_->SetSessionsChangedCallback({});
    monitor_->Stop();
    monitor_.reset();
  }
  for (const QMetaObject::Connection& connection : deviceConnections_) QObject::disconnect(connection);
}

// Empty once the device is gone. Callers keep the returned pointer for as long as they use the
// device, so it can't be destroyed between the test and the call.
std::shared_ptr<KovDevice> MonitorMeetingListModel::LiveDevice() const { return device_.lock(); }

// Listeners get clearAllItem before the first addSessionItem, so a reload replaces their rows
// instead of doubling them. appOrder_ records the sequence because apps_ is unordered.
void MonitorMeetingListModel::onUpdateList() {
  apps_.clear();
  appOrder_.clear();
  emit clearAllItem();
  const QStringList enabled = AppSettings::Singleton()->sessionEnableList();
  for (const auto& [id, name] : id_session_name) {
    CommonEnums::SessionApp app;
    app.id = id;
    app.sessionName = name;
    app.enable = enabled.contains(QString::fromStdString(id));
    apps_[id] = app;
    appOrder_.push_back(id);
    emit addSessionItem(app);
  }
}

std::vector<CommonEnums::SessionApp> MonitorMeetingListModel::CurrentApps() const {
  std::vector<CommonEnums::SessionApp> apps;
  apps.reserve(appOrder_.size());
  // at() would throw for an id missing from apps_; it finds each one because the two containers
  // are filled and emptied together.
  for (const std::string& id : appOrder_) apps.push_back(apps_.at(id));
  return apps;
}

void MonitorMeetingListModel::CreateSessionMonitor() {
  monitor_ = NewMonitor();
  if (!monitor_) return;
  // Names, rules and callback are all in place before Start, so the first pass already works with
  // them.
  UpdateSessionApp();
  RegisterSessionRules(*monitor_);
  // Runs on the monitor's thread with its lock held: it only queues the refresh.
  const QPointer<MonitorMeetingListModel> guarded(this);
  monitor_->SetSessionsChangedCallback([guarded](bool anyActive) {
    Q_UNUSED(anyActive);
    LOG(INFO) << "update session call back";
    // The slot is looked up by name at run time: renaming onRefreshSessions or taking it out of
    // the slots still compiles, but the refresh would no longer happen.
    if (guarded) QMetaObject::invokeMethod(guarded.data(), "onRefreshSessions", Qt::QueuedConnection);
  });
  monitor_->Start();
}

void MonitorMeetingListModel::UpdateSessionApp() {
  if (!monitor_) return;
  std::vector<QString> names;
  for (const std::string& id : appOrder_) {
    for (QString& name : SessionWatchNames(id)) names.push_back(std::move(name));
  }
  monitor_->SetMonitorProcesses(names);
}

// Builds the new map beside the old one, because both the pending sessions and the end of a call
// are judged by comparing the two. Sessions are keyed by process id, so of two records with one
// pid the later one stays.
void MonitorMeetingListModel::onRefreshSessions() {
  if (!monitor_) return;
  const QHash<QString, SessionInfo> snapshot = monitor_->GetSessions();
  QMap<QString, SessionPair> next;
  for (const SessionInfo& info : snapshot) next.insert(QString::number(info.pid), SessionPair{info, info});

  // A pending session leaves once it is seen inactive, or once no pair carries it any more.
  for (auto pending = pendingSessions_.begin(); pending != pendingSessions_.end();) {
    QString pidKey;
    bool found = false;
    for (auto old = sessions_.cbegin(); old != sessions_.cend(); ++old) {
      if (old.value().first.sessionKey == pending.key()) {
        pidKey = old.key();
        found = true;
        break;
      }
    }
    bool drop = !found;
    if (found) {
      // A pid absent from the new snapshot keeps its entry for one more round. Example: pid 4120
      // is pending and missing from the next snapshot, so drop stays false; by the refresh after
      // that, sessions_ has no 4120 either, found is false and the entry goes.
      const auto now = next.constFind(pidKey);
      drop = now != next.cend() && Complete(now.value()) && !EitherActive(now.value());
    }
    // erase already returns the following entry, so the iterator advances only when nothing was
    // removed.
    pending = drop ? pendingSessions_.erase(pending) : std::next(pending);
  }

  // Both flags cover all processes together. With two calls active and one ending, now is still
  // true and no stop is offered; it takes the last one to end.
  bool now = false;
  for (const SessionPair& pair : next) now = now || (Complete(pair) && EitherActive(pair));
  bool before = false;
  for (const SessionPair& pair : sessions_) before = before || EitherActive(pair);
  LOG(INFO) << "session active: " << now << " " << before << " " << autoOpened_;

  if (!now && before && autoOpened_) {
    LOG(INFO) << "sessionPairLost";
    if (const std::shared_ptr<KovDevice> device = LiveDevice()) {
      const int status = device->GetMeetingStatus();
      // Status 4 is left out: that meeting is already ending and needs no stop offer.
      if (status == 1 || status == 2) {
        QmlHelper::Singleton()->autoSessionRemindStop();
      } else {
        LOG(INFO) << "The device is no longer in the meeting.";
      }
    }
  }
  // Must come after the comparisons above and before the call below, which looks for new calls in
  // sessions_.
  sessions_ = std::move(next);
  onAudioUacInputChanged();
}

// Reached from each refresh and from the device's own signal, so a call is noticed whichever comes
// last: the active session or the audio input.
void MonitorMeetingListModel::onAudioUacInputChanged() {
  if (!useAutoSession_) return;
  const std::shared_ptr<KovDevice> device = LiveDevice();
  if (!device) return;
  const bool audioInput = device->GetAudioUacInput();
  for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it) {
    const SessionPair& pair = it.value();
    if (!BothActive(pair) || !audioInput || pendingSessions_.contains(pair.first.sessionKey)) continue;
    const QString pidKey = it.key();
    LOG(INFO) << "New meeting session detected, wait time 5s to " << pidKey.toStdString();
    // Marks the session before its timer starts. While the key stays here no second timer is
    // started for it, even if the first check turned the offer down.
    pendingSessions_.insert(pair.first.sessionKey, QDateTime::currentMSecsSinceEpoch());
    // The lambda holds its own copy of the pid, since sessions_ may be replaced during the wait,
    // and naming this as context cancels the call if the object dies first. A coarse timer may be
    // off by 5 percent, so 5000 ms means roughly 4750 to 5250 ms.
    QTimer::singleShot(confirmationDelay_, Qt::CoarseTimer, this, [this, pidKey] { CheckAutoSessionRemind(pidKey); });
  }
}

// The wait may have changed everything, so device, audio input and session are looked up afresh; a
// call that ended in the meantime produces no offer.
void MonitorMeetingListModel::CheckAutoSessionRemind(const QString& pidKey) {
  const std::shared_ptr<KovDevice> device = LiveDevice();
  if (!device || !device->GetAudioUacInput()) return;
  const auto pair = sessions_.constFind(pidKey);
  if (pair == sessions_.cend() || !BothActive(pair.value())) return;
  const int status = device->GetMeetingStatus();
  if (InMeeting(status)) {
    LOG(INFO) << "The device cannot perform meeting operations: " << status;
    return;
  }
  // An accepted offer would do nothing without a signed-in user.
  if (!SignedIn()) {
    LOG(INFO) << "meeting offer skipped: not signed in";
    return;
  }
  // Cleared before the offer, so a later stop offer depends on the device reporting a new
  // automatic start.
  autoOpened_ = false;
  QmlHelper::Singleton()->autoSessionRemindStart();
}

void MonitorMeetingListModel::ResumeSessionMonitor() {
  if (!monitor_) return;
  LOG(INFO) << "monitor resume";
  monitor_->Resume();
}

void MonitorMeetingListModel::StopSessionMonitor() {
  if (!monitor_) return;
  LOG(INFO) << "monitor pause";
  monitor_->Pause();
}

// The field changes before the signal goes out, so a listener that reads the switch back gets the
// new value. Without a device the report carries an empty serial number.
void MonitorMeetingListModel::setUseAutoSession(bool on) {
  if (on) {
    ResumeSessionMonitor();
  } else {
    StopSessionMonitor();
  }
  useAutoSession_ = on;
  emit useAutoSessionChanged();
  AppSettings::Singleton()->setUseAutoSession(on);
  const std::shared_ptr<KovDevice> device = LiveDevice();
  EventTracker::getInstance().ReportAutoRecordToggleEvent(device ? device->GetCurrentKovDevSN() : QString(),
                                                          on ? QStringLiteral("auto_on") : QStringLiteral("auto_off"));
}

// The stored value is rebuilt from the whole list in its announced order, not patched: with ids a,
// b and c and b switched off, it becomes "a,c".
void MonitorMeetingListModel::setItemEnable(const QString& id, bool enable) {
  const auto app = apps_.find(id.toStdString());
  if (app == apps_.end()) return;
  app->second.enable = enable;
  UpdateSessionApp();
  emit updateSessionItem(app->second);
  QStringList enabled;
  for (const std::string& listed : appOrder_) {
    if (apps_.at(listed).enable) enabled << QString::fromStdString(listed);
  }
  AppSettings::Singleton()->setSessionEnableList(enabled.join(QLatin1Char(',')));
}

void MonitorMeetingListModel::openAutoSession() {
  if (LiveDevice()) emit sessionPairFound();
}

void MonitorMeetingListModel::stopAutoSession() {
  if (LiveDevice()) emit sessionPairLost();
}

// Empties the list only. The stored ids and the names given to the monitor stay, and setItemEnable
// ignores every id until onUpdateList fills the list again.
void MonitorMeetingListModel::onClearAllItem() {
  apps_.clear();
  appOrder_.clear();
  emit clearAllItem();
}

void MonitorMeetingListModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  // Only this object's own connections go: other listeners of either side stay.
  for (const QMetaObject::Connection& connection : deviceConnections_) QObject::disconnect(connection);
  deviceConnections_.clear();
  // A stop offer must never target the next device's meeting.
  autoOpened_ = false;
  if (!device) {
    StopSessionMonitor();
    return;
  }
  // Only a weak reference is kept, so this object doesn't prolong the device's life.
  device_ = device;
  const std::shared_ptr<KovDevice> live = device_.lock();
  if (!live) return;
  KovDevice* target = live.get();
  deviceConnections_.push_back(connect(this, &MonitorMeetingListModel::sessionPairFound, target, &KovDevice::SetMettingStart));
  deviceConnections_.push_back(connect(this, &MonitorMeetingListModel::sessionPairLost, target, &KovDevice::SetMettingStop));
  // A hand-over doesn't resume the monitor by itself; that waits for this signal.
  deviceConnections_.push_back(
      connect(target, &KovDevice::authDevSucessed, this, &MonitorMeetingListModel::OnAuthDevResumeMonitor));
  deviceConnections_.push_back(
      connect(target, &KovDevice::unAuthDevSucessed, this, &MonitorMeetingListModel::StopSessionMonitor));
  deviceConnections_.push_back(
      connect(target, &KovDevice::audioUacInputChanged, this, &MonitorMeetingListModel::onAudioUacInputChanged));
  deviceConnections_.push_back(
      connect(target, &KovDevice::autoOpenSession, this, &MonitorMeetingListModel::OnAutoOpenSession));
}

// Without the test, a device's authentication would restart a monitor the user had switched off.
void MonitorMeetingListModel::OnAuthDevResumeMonitor() {
  if (useAutoSession_) ResumeSessionMonitor();
}

void MonitorMeetingListModel::OnAutoOpenSession(bool flag) {
  autoOpened_ = flag;
  LOG(INFO) << "auto open session: " << (flag ? 1 : 0);
}

}  // namespace KOV
