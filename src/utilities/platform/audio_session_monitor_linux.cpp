/*
 * Polls for the watched processes on a thread of its own and reports changes in their call state.
 * Each pass asks the probe for a listing per name, picks a pid, fills a record, applies the
 * registered rule and replaces the snapshot; the listener hears of it only if the sessions differ.
 * One mutex guards the settings and the snapshot, a second serialises Start and Stop, and a third
 * belongs to the sleep between passes.
 */
#include "utilities/platform/audio_session_monitor_linux.h"

#include <system_error>

#include "utilities/log/llog.h"
#include "utilities/platform/audio_session_parsers.h"

std::unique_ptr<IAudioSessionMonitor> CreateAudioSessionMonitor() {
  return std::make_unique<AudioSessionMonitorLinuxImpl>(std::make_shared<KOV::ProcAudioSessionProbe>());
}

AudioSessionMonitorLinuxImpl::AudioSessionMonitorLinuxImpl(std::shared_ptr<KOV::AudioSessionProbe> probe,
                                                           std::chrono::milliseconds interval)
    : interval_(interval), probe_(std::move(probe)) {}

AudioSessionMonitorLinuxImpl::~AudioSessionMonitorLinuxImpl() { StopThread(); }

bool AudioSessionMonitorLinuxImpl::Start() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  // A joinable thread is a running one, since StopThread joins it before releasing this lock.
  if (thread_.joinable()) return true;
  stop_ = false;
  try {
    thread_ = std::thread(&AudioSessionMonitorLinuxImpl::Run, this);
  } catch (const std::system_error& e) {
    LOG(ERROR) << "[SessionMonitor] polling thread not started: " << e.what();
    return false;
  }
  return true;
}

void AudioSessionMonitorLinuxImpl::Stop() { StopThread(); }

void AudioSessionMonitorLinuxImpl::StopThread() {
  std::lock_guard<std::mutex> lifecycle(lifecycleMutex_);
  if (!thread_.joinable()) return;
  {
    // Set under the sleep's mutex, so the store cannot fall between the loop's check of stop_ and
    // its wait, where the wake-up would be lost and the join would last a full interval.
    std::lock_guard<std::mutex> sleep(sleepMutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // Joined without mutex_, which the pass in progress may need, and before the clear, so no late
  // pass can refill the snapshot.
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  snapshot_.clear();
}

void AudioSessionMonitorLinuxImpl::Pause() { paused_.exchange(true); }

void AudioSessionMonitorLinuxImpl::Resume() { paused_.exchange(false); }

void AudioSessionMonitorLinuxImpl::SetMonitorProcesses(const std::vector<QString>& processes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Sessions of names left out stay in the snapshot until the next pass that is not skipped
  // rebuilds it.
  watched_.clear();
  watched_.insert(processes.begin(), processes.end());
}

QHash<QString, SessionInfo> AudioSessionMonitorLinuxImpl::GetSessions() {
  std::lock_guard<std::mutex> lock(mutex_);
  return snapshot_;
}

void AudioSessionMonitorLinuxImpl::SetSessionsChangedCallback(std::function<void(bool)> callback) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(callback);
}

void AudioSessionMonitorLinuxImpl::RegisterSessionMatcher(const QString& processName, SessionRule rule,
                                                          int matchCoreAudioLine) {
  std::lock_guard<std::mutex> lock(mutex_);
  matchers_[processName] = Matcher{std::move(rule), static_cast<std::uint8_t>(matchCoreAudioLine != 0 ? 1 : 0)};
}

void AudioSessionMonitorLinuxImpl::Run() {
  while (!stop_) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      RunPass();
    }
    ++passes_;
    std::unique_lock<std::mutex> sleep(sleepMutex_);
    wake_.wait_for(sleep, interval_, [this] { return stop_.load(); });
  }
}

void AudioSessionMonitorLinuxImpl::RunPass() {
  if (paused_) return;

  QHash<QString, SessionInfo> next;
  for (const QString& name : watched_) {
    SessionRule rule;
    std::uint8_t mode = 0;
    const auto matcher = matchers_.find(name);
    if (matcher != matchers_.end()) {
      rule = matcher->second.rule;
      mode = matcher->second.matchCoreAudioLine;
    }
    const std::string listing = probe_->OpenFilesText(name, mode != 0);
    // No listing or no pid means no session, so an ended process drops out of the snapshot by
    // being absent from next.
    if (listing.empty()) continue;
    const std::uint64_t pid = KOV::SelectSessionPid(listing, mode, KOV::kAudioLibraryMarker);
    if (pid == 0) continue;

    // The default audio devices are not known on this platform: their fields stay empty and false.
    SessionInfo info;
    info.udpCount = KOV::CountUdpLines(listing);
    info.cpuUsage = KOV::ParseCpuText(probe_->CpuText(pid));
    info.sessionKey = name + QLatin1Char('_') + QString::number(pid);
    info.pid = pid;
    // The rule runs last because it is given the record, so the UDP count, CPU share and pid must
    // already be filled in.
    info.active = rule ? rule(info, listing) : false;
    next.insert(info.sessionKey, info);
  }

  const bool changed = Differ(snapshot_, next);
  // Stored even when Differ finds no change, so GetSessions sees fresh CPU and UDP values without
  // a listener call.
  snapshot_ = next;
  if (!changed || !listener_) return;
  bool anyActive = false;
  for (const SessionInfo& info : std::as_const(snapshot_)) anyActive = anyActive || info.active;
  listener_(anyActive);
}

bool AudioSessionMonitorLinuxImpl::Differ(const QHash<QString, SessionInfo>& before,
                                          const QHash<QString, SessionInfo>& after) {
  if (before.size() != after.size()) return true;
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    const auto old = before.constFind(it.key());
    if (old == before.cend() || old->active != it->active) return true;
  }
  return false;  // same size and every key of one in the other: the key sets are equal
}
