/*
 * Models the device's behaviour behind the link: commands, confirmations on the device and timed
 * changes all act on one DeviceState, from which status replies and heartbeats are built. One
 * non-recursive mutex guards that state and the options, scripts and reply knobs. Methods that may
 * alter the heartbeat compare it before and after, and notify only once the lock is released.
 * Delayed work runs from the timer and takes the lock itself; epoch and run numbers let outdated
 * tasks end without effect.
 */
#include "kov_model.h"

#include "aes_ecb.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

namespace kovsim {

// Computes the first byte a host reads when the device encrypts a failure result with its own key
// and the host decrypts with another. With equal keys the result comes back unchanged; with
// different keys the byte depends on both keys and on the fill bytes too.
uint8_t authFailureSeenByHost(const std::string& deviceBindKey, const std::string& hostBindKey, uint8_t result,
                              uint8_t fillByte) {
  // Only the first 16 bytes of a key text count; a shorter one is padded with zeros.
  auto key16 = [](const std::string& text) {
    AesKey key{};
    std::memcpy(key.data(), text.data(), std::min(key.size(), text.size()));
    return key;
  };
  uint8_t block[16];
  std::memset(block, fillByte, sizeof block);
  block[0] = result;
  aes128EcbEncrypt(key16(deviceBindKey), block, block, sizeof block);
  aes128EcbDecrypt(key16(hostBindKey), block, block, sizeof block);
  return block[0];
}

KovModel::KovModel(DeviceState initial, ModelOptions options)
    : initial_(std::move(initial)), state_(initial_), options_(std::move(options)) {
  // scheduleTick works on members the timer's tasks also use, so it is called with the lock held,
  // as in updateOptions.
  std::lock_guard<std::mutex> lock(mutex_);
  scheduleTick();
}

// Pending tasks capture this, so the timer has to stop before the members they use are destroyed.
KovModel::~KovModel() { timer_.stop(); }

void KovModel::onAttach(const std::string& hidSerial) {
  std::lock_guard<std::mutex> lock(mutex_);
  hidSerial_ = hidSerial;
}

std::string KovModel::hidSerial() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hidSerial_;
}

// The caller must hold mutex_. Results are used up in order except the last, which repeats: a
// script of 3, 0 gives 3, 0, 0 and so on. An empty script counts as none.
std::optional<int> KovModel::takeScript(int cmd) {
  auto it = scripts_.find(cmd);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  const int value = it->second.front();
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return value;
}

Reply KovModel::onCommand(const HostCommand& command) {
  Reply reply;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const HeartbeatRecord before = heartbeatRecord(state_);
    reply = respond(command);
    changed = heartbeatRecord(state_) != before;
    auto knob = knobs_.find(command.cmd);
    if (knob != knobs_.end()) {
      // A knob can suppress a reply but not revive one that respond() withheld. Its delay is added
      // to the reply's own, while its copies replace the reply's count, with a minimum of one.
      reply.send = reply.send && !knob->second.drop;
      reply.delayMs += knob->second.delayMs;
      reply.copies = std::max(1, knob->second.copies);
    }
  }
  // On the engine thread this only marks the heartbeat as changed.
  if (changed) notifyChanged();
  return reply;
}

// The order sets the priority: a scripted result wins, then a meeting status of 1 or 2, then an
// existing binding, then data deletion. A bound device with meet_status 1 therefore answers 1, not
// 2.
int KovModel::bindCheckResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto scripted = takeScript(16)) return *scripted;
  if (state_.meet_status == 1 || state_.meet_status == 2) return 1;
  if (state_.bind_flag) return 2;
  if (state_.deleting_data) return 4;
  return 0;
}

std::optional<int> KovModel::scriptedResult(int cmd) {
  std::lock_guard<std::mutex> lock(mutex_);
  return takeScript(cmd);
}

Binding KovModel::binding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  Binding b;
  b.bound = state_.bind_flag != 0;
  std::memcpy(b.userId.data(), state_.bind_user_id.data(), std::min<size_t>(16, state_.bind_user_id.size()));
  b.bindKey = state_.bind_key;
  return b;
}

void KovModel::onAuthenticated(bool ok) {
  std::lock_guard<std::mutex> lock(mutex_);
  authenticated_ = ok;
  if (ok && volumeOnAuthentication_) {
    // Cleared before scheduling, so a second authentication does not bring the volume up again.
    volumeOnAuthentication_ = false;
    later(Ms(options_.volumeDelayMs), [this] { setVolume(true); });
  }
}

void KovModel::onUnauthenticated() {
  std::lock_guard<std::mutex> lock(mutex_);
  authenticated_ = false;
}

// Applies the same knob rules as onCommand to a reply that the caller has already built.
void KovModel::shapeLinkReply(int cmd, Reply& reply) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto knob = knobs_.find(cmd);
  if (knob == knobs_.end()) return;
  reply.send = reply.send && !knob->second.drop;
  reply.delayMs += knob->second.delayMs;
  reply.copies = std::max(1, knob->second.copies);
}

HeartbeatRecord KovModel::heartbeat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heartbeatRecord(state_);
}

void KovModel::onLinkReset() {
  std::lock_guard<std::mutex> lock(mutex_);
  authenticated_ = false;
}

void KovModel::onReplug(bool keepPersistentState) {
  // Called by the device under its lock: no notification and no bus request from here.
  std::lock_guard<std::mutex> lock(mutex_);
  authenticated_ = false;
  prompt_ = Prompt::None;
  pendingUnbind_.reset();
  // Up to here only session state is lost. A full reset also advances the counters, so that tasks
  // queued through later() find a different epoch and do nothing to the restored state. tickRun_
  // is left alone, which keeps the meeting tick running.
  if (keepPersistentState) return;
  ++epoch_;
  ++wifiRun_;
  ++otaRun_;
  ++meetingRun_;
  volumeOnAuthentication_ = false;
  state_ = initial_;
}

bool KovModel::deviceAction(const std::string& action, std::string* detail) {
  std::optional<Confirm> what;
  if (action == "confirm password") what = Confirm::Password;
  if (action == "wrong password") what = Confirm::WrongPassword;
  if (action == "confirm unbind") what = Confirm::Unbind;
  if (!what) {
    if (detail) *detail = "unknown action (confirm password, wrong password, confirm unbind)";
    return false;
  }
  const bool ok = confirmOnDevice(*what);
  if (detail) *detail = ok ? "done" : "nothing to confirm";
  return ok;
}

bool KovModel::confirmOnDevice(Confirm what) {
  bool ok = true;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (what) {
      case Confirm::Password:
        prompt_ = Prompt::Verified;
        break;
      case Confirm::WrongPassword:
        prompt_ = Prompt::Wrong;
        break;
      case Confirm::Unbind:
        // Unbinding needs an earlier request waiting for confirmation; without one nothing changes
        // and the caller gets false.
        if (!pendingUnbind_) {
          ok = false;
          break;
        }
        unbindConfirmed(*pendingUnbind_);
        pendingUnbind_.reset();
        changed = true;
        break;
    }
  }
  if (changed) notifyChanged();
  return ok;
}

// Runs under the caller's lock. When files are to be cleared, deleting_data stays set for
// deletingDataMs, and bindCheckResult answers 4 in that time unless a script, a meeting or a new
// binding takes precedence.
void KovModel::unbindConfirmed(uint8_t needClearFile) {
  state_.bind_flag = 0;
  state_.bind_user_id.clear();
  state_.bind_key.fill(0);
  state_.delete_file = needClearFile ? 1 : 0;
  if (needClearFile && options_.deletingDataMs > 0) {
    state_.deleting_data = true;
    later(Ms(options_.deletingDataMs), [this] { mutate([](DeviceState& s) { s.deleting_data = false; }); });
  }
}

DeviceState KovModel::state() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

// The change runs with mutex_ held, so it must not call the model's public methods, which would
// lock it again. A change that leaves the encoded heartbeat the same is kept but not announced.
void KovModel::mutate(const std::function<void(DeviceState&)>& change) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const HeartbeatRecord before = heartbeatRecord(state_);
    change(state_);
    changed = heartbeatRecord(state_) != before;
  }
  if (changed) notifyChanged();
}

void KovModel::update(std::function<void(DeviceState&)> change, Ms delay) {
  if (delay > Ms(0)) {
    // Goes straight to the timer rather than through later(), so a replug does not cancel the
    // change.
    timer_.after(delay, [this, change = std::move(change)] { mutate(change); });
    return;
  }
  mutate(change);
}

void KovModel::setFields(const nlohmann::json& object) {
  DeviceState next = state();
  applyStateJson(next, object);  // throws before anything changes
  // Applies the fields to the live state instead of storing the checked copy, so that a change
  // made in between, such as a meeting tick, is not overwritten.
  mutate([&](DeviceState& s) {
    for (const auto& [name, value] : object.items()) setStateField(s, name, value);
  });
}

std::vector<uint8_t> KovModel::statusReply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return statusReplyLocked();
}

std::vector<uint8_t> KovModel::statusReplyLocked() const {
  StatusOptions o;
  o.escapeSsid = options_.escapeSsid;
  std::vector<uint8_t> b = statusRecord(state_, o);
  switch (options_.statusFault) {
    case StatusFault::None:
      break;
    case StatusFault::WrongCrc:
      // Adding one always yields a different byte, since 255 wraps to 0.
      b[record::kStatusCrc] = static_cast<uint8_t>(b[record::kStatusCrc] + 1);
      break;
    case StatusFault::ZeroSettings:
      // The range includes its last offset, hence the + 1. The checksum is then recomputed, so
      // that the record fails only because of its settings.
      std::fill(b.begin() + record::kStatusSettingsFrom, b.begin() + record::kStatusSettingsTo + 1, 0);
      b[record::kStatusCrc] = statusCrc(b);
      break;
    case StatusFault::ShortPayload:
      // Can only shorten the record; a limit above its size leaves it whole.
      b.resize(std::min(b.size(), options_.shortStatusBytes));
      break;
  }
  return b;
}

std::vector<uint8_t> KovModel::devInfoReply() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return devInfoRecord(state_, hidSerial_);
}

void KovModel::scriptReplies(int cmd, std::vector<int> results) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Replaces what is left of an earlier script; an empty list ends scripting for the command.
  scripts_[cmd] = std::move(results);
}

void KovModel::setReplyKnob(int cmd, ReplyKnob knob) {
  std::lock_guard<std::mutex> lock(mutex_);
  knobs_[cmd] = knob;
}

ModelOptions KovModel::options() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return options_;
}

void KovModel::setOptions(const ModelOptions& options) {
  updateOptions([&](ModelOptions& o) { o = options; });
}

void KovModel::updateOptions(const std::function<void(ModelOptions&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  const int tick = options_.meetLongTickMs;
  change(options_);
  // Restarts the tick only when its interval changed, so other option changes do not delay the
  // next one.
  if (options_.meetLongTickMs != tick) scheduleTick();
}

void KovModel::setLanguageTable(LanguageTable table) {
  std::lock_guard<std::mutex> lock(mutex_);
  languages_ = std::move(table);
}

void KovModel::attachVolume(std::shared_ptr<UsbVolume> volume) {
  std::lock_guard<std::mutex> lock(mutex_);
  volume_ = std::move(volume);
}

void KovModel::setVolumeListener(std::function<void(bool, const std::string&)> listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  volumeListener_ = std::move(listener);
}

void KovModel::withholdVolumeAtNextSwitch() {
  std::lock_guard<std::mutex> lock(mutex_);
  withholdVolume_ = true;
}

bool KovModel::volumePresent() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_.usb_volume_present;
}

std::string KovModel::volumePath() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volumePathLocked();
}

std::string KovModel::volumePathLocked() const { return volume_ ? volume_->mountPoint() : options_.volumePath; }

// Works in separate steps: copy what is needed under the lock, mount or unmount without it, record
// the new state, then call the listener unlocked. Other threads can thus read the state during a
// slow mount, and the listener may call back into the model. Asking for the state already in place
// does nothing.
void KovModel::setVolume(bool present) {
  std::shared_ptr<UsbVolume> volume;
  std::function<void(bool, const std::string&)> listener;
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_.usb_volume_present == present) return;
    volume = volume_;
    listener = volumeListener_;
    path = volumePathLocked();
  }
  // The volume is complete before anyone learns that it is there (only the timer thread gets here).
  if (volume) {
    if (present) {
      volume->mount();
    } else {
      volume->unmount();
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    state_.usb_volume_present = present;
  }
  if (listener) listener(present, path);
}

Observations KovModel::observations() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return obs_;
}

bool KovModel::authenticated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return authenticated_;
}

void KovModel::holdTimedChanges() { timer_.hold(); }

void KovModel::releaseTimedChanges() { timer_.release(); }

bool KovModel::runNextTimedChange() { return timer_.runNext(); }

// Call with mutex_ held, because epoch_ is read here. A task queued in epoch 0 is skipped once a
// full reset has made it 1. The check releases the lock before the task runs, since tasks such as
// mutate and setVolume lock it themselves.
void KovModel::later(Ms delay, std::function<void()> task) {
  const uint64_t epoch = epoch_;
  timer_.after(delay, [this, epoch, task = std::move(task)] {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (epoch != epoch_) return;
    }
    task();
  });
}

void KovModel::scheduleTick() { scheduleTickRun(++tickRun_); }

// Each tick queues the next one under the same run number. If the interval changes during run 1,
// run 2 starts and the pending tick of run 1 ends at the check, so two chains never count
// together. An interval of zero or less ends the chain until updateOptions sets another.
void KovModel::scheduleTickRun(uint64_t run) {
  if (options_.meetLongTickMs <= 0) return;
  timer_.after(Ms(options_.meetLongTickMs), [this, run] {
    bool changed = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (run != tickRun_) return;
      // Ticks go on outside a meeting, but meet_long grows only while the status is 1, by one per
      // tick whatever the interval.
      if (state_.meet_status == 1) {
        ++state_.meet_long;
        changed = true;
      }
      scheduleTickRun(run);
    }
    if (changed) notifyChanged();
  });
}

}  // namespace kovsim
