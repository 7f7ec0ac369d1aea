/*
 * Answers commands from settable, scriptable state and passes change and bus events to registered
 * listeners. A reply uses a fixed payload if one is set, else the next scripted result, else zero.
 * One mutex guards the listeners and another the link state, and neither is held while a listener
 * runs.
 */
#include "device_model.h"

#include <algorithm>
#include <cstring>

namespace kovsim {

AesKey Binding::bindKey16() const {
  AesKey key{};
  std::copy(bindKey.begin(), bindKey.begin() + 16, key.begin());
  return key;
}

Binding Binding::make(const std::string& userId, const std::string& bindKey) {
  Binding b;
  b.bound = true;
  // Long input is cut and short input leaves zeros behind it: user "42" is stored as two
  // characters and 14 zero bytes.
  std::memcpy(b.userId.data(), userId.data(), std::min<size_t>(16, userId.size()));
  std::memcpy(b.bindKey.data(), bindKey.data(), std::min<size_t>(64, bindKey.size()));
  return b;
}

void DeviceModel::setChangeListener(std::function<void()> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  listener_ = std::move(listener);
}

void DeviceModel::setBusListener(std::function<void(BusRequest)> listener) {
  std::lock_guard<std::mutex> lock(listenerMutex_);
  busListener_ = std::move(listener);
}

void DeviceModel::requestBus(BusRequest request) {
  // Calling a copy after the lock is released lets the listener call setBusListener() without
  // deadlock. A listener replaced at that moment can still get this one call.
  std::function<void(BusRequest)> listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = busListener_;
  }
  if (listener) listener(request);
}

void DeviceModel::notifyChanged() {
  std::function<void()> listener;
  {
    std::lock_guard<std::mutex> lock(listenerMutex_);
    listener = listener_;
  }
  if (listener) listener();
}

LinkModel::LinkModel(const Binding& binding, const HeartbeatRecord& heartbeat)
    : initialBinding_(binding), binding_(binding), heartbeat_(heartbeat) {}

// The caller must hold mutex_. The last value is never removed, so {5, 0} yields 5, 0, 0 and so
// on; an empty list counts as no script.
std::optional<int> LinkModel::takeScripted(int cmd) {
  auto it = scripts_.find(cmd);
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  const int value = it->second.front();
  if (it->second.size() > 1) it->second.erase(it->second.begin());
  return value;
}

Reply LinkModel::onCommand(const HostCommand& command) {
  std::lock_guard<std::mutex> lock(mutex_);
  Reply reply;
  auto payload = payloads_.find(command.cmd);
  // A fixed payload wins and leaves any script for the same command unconsumed.
  if (payload != payloads_.end()) {
    reply.payload = payload->second;
    return reply;
  }
  reply.payload = {static_cast<uint8_t>(takeScripted(command.cmd).value_or(0))};
  return reply;
}

int LinkModel::bindCheckResult() {
  std::lock_guard<std::mutex> lock(mutex_);
  return takeScripted(16).value_or(0);
}

std::optional<int> LinkModel::scriptedResult(int cmd) {
  std::lock_guard<std::mutex> lock(mutex_);
  return takeScripted(cmd);
}

Binding LinkModel::binding() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return binding_;
}

HeartbeatRecord LinkModel::heartbeat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heartbeat_;
}

void LinkModel::onReplug(bool keepPersistentState) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Restores the constructor's binding, dropping what setBinding() stored; heartbeat, scripts and
  // payloads stay.
  if (!keepPersistentState) binding_ = initialBinding_;
}

void LinkModel::scriptResults(int cmd, std::vector<int> results) {
  std::lock_guard<std::mutex> lock(mutex_);
  scripts_[cmd] = std::move(results);
}

void LinkModel::setReplyPayload(int cmd, std::vector<uint8_t> payload) {
  std::lock_guard<std::mutex> lock(mutex_);
  payloads_[cmd] = std::move(payload);
}

void LinkModel::setBinding(const Binding& binding) {
  std::lock_guard<std::mutex> lock(mutex_);
  binding_ = binding;
}

void LinkModel::setHeartbeat(const HeartbeatRecord& record) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    changed = heartbeat_ != record;
    heartbeat_ = record;
  }
  if (changed) notifyChanged();
}

void LinkModel::updateHeartbeat(const std::function<void(HeartbeatRecord&)>& change) {
  bool changed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callback edits a copy, so a throw leaves heartbeat_ untouched. It runs under mutex_ and
    // must not call this model's locking methods.
    HeartbeatRecord next = heartbeat_;
    change(next);
    changed = heartbeat_ != next;
    heartbeat_ = next;
  }
  if (changed) notifyChanged();
}

}  // namespace kovsim
