// What the device does with the commands that reach it. The link engine settles framing,
// crypto and the key and token exchange, and asks a DeviceModel for everything that depends on
// the device's state: the result of command 16, the stored binding for command 19, the reply to
// every other command, and the record behind each heartbeat answer.
//
// The engine calls these methods on its own thread while it holds the device's lock: a model
// must not call back into kovsim::Device or kovsim::Simulator from them. A model that changes
// its state from another thread calls notifyChanged() after releasing its own lock; the engine
// then pushes a heartbeat to a generation-2 host. A model asks for bus events of its own (the
// USB-mode switch, a reboot) with requestBus(), never from inside an engine call.
#pragma once

#include "heartbeat_encoder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

namespace kovsim {

struct HostCommand {
  int cmd = -1;
  std::vector<uint8_t> payload;  // reassembled, decrypted; empty for commands without payload
  bool keyed = false;            // the request's key bit
  uint32_t token = 0;
  int64_t timeMs = 0;
};

struct Reply {
  bool send = true;
  std::vector<uint8_t> payload;
  int delayMs = 0;
  int copies = 1;  // > 1 sends the same reply again
};

// The device's stored binding (persistent state).
struct Binding {
  bool bound = false;
  std::array<uint8_t, 16> userId{};
  std::array<uint8_t, 64> bindKey{};

  AesKey bindKey16() const;
  static Binding make(const std::string& userId, const std::string& bindKey);
};

// Bus events a model asks its device for.
enum class BusRequest {
  Unplug,      // leave the bus
  ReplugKeep,  // come back (unplugging first when still plugged), persistent state kept
  Reboot,      // device-initiated reset on the same handle
};

class DeviceModel {
 public:
  virtual ~DeviceModel() = default;

  // The device it now answers for (its HID serial).
  virtual void onAttach(const std::string& hidSerial) { (void)hidSerial; }

  // Reply to any command except 16, 19 and 20.
  virtual Reply onCommand(const HostCommand& command) = 0;
  // Result byte of command 16 (0: hand out the link key).
  virtual int bindCheckResult() = 0;
  // A scripted result for command 19 overrides the check of the payload when it is set.
  virtual std::optional<int> scriptedResult(int cmd) { (void)cmd; return std::nullopt; }
  virtual Binding binding() const = 0;
  virtual void onAuthenticated(bool ok) { (void)ok; }
  // Delay, drop or repeat the engine's own replies (16, 19, 20).
  virtual void shapeLinkReply(int cmd, Reply& reply) {
    (void)cmd;
    (void)reply;
  }
  virtual void onUnauthenticated() {}
  virtual HeartbeatRecord heartbeat() const = 0;
  // The link state is gone (host reset, reboot, replug).
  virtual void onLinkReset() {}
  // Replug: fresh live state; persistent state too unless kept.
  virtual void onReplug(bool keepPersistentState) { (void)keepPersistentState; }
  // Named actions from a test or the control socket ("confirm password", ...). Returns false
  // for actions the model does not know; detail gets a short answer.
  virtual bool deviceAction(const std::string& action, std::string* detail) {
    (void)action;
    if (detail) *detail = "unsupported";
    return false;
  }

  void setChangeListener(std::function<void()> listener);
  void setBusListener(std::function<void(BusRequest)> listener);

 protected:
  void notifyChanged();
  void requestBus(BusRequest request);

 private:
  std::mutex listenerMutex_;
  std::function<void()> listener_;
  std::function<void(BusRequest)> busListener_;
};

// The link-level model: a settable heartbeat record and binding, scripted result sequences per
// command, and a one-byte reply [result] to every command it has no other answer for.
class LinkModel : public DeviceModel {
 public:
  LinkModel(const Binding& binding, const HeartbeatRecord& heartbeat);

  Reply onCommand(const HostCommand& command) override;
  int bindCheckResult() override;
  std::optional<int> scriptedResult(int cmd) override;
  Binding binding() const override;
  HeartbeatRecord heartbeat() const override;
  void onReplug(bool keepPersistentState) override;

  // Result bytes for the next replies to cmd, used in order; the last one then repeats.
  void scriptResults(int cmd, std::vector<int> results);
  // A whole reply payload for cmd (replaces the one-byte result).
  void setReplyPayload(int cmd, std::vector<uint8_t> payload);
  void setBinding(const Binding& binding);
  void setHeartbeat(const HeartbeatRecord& record);
  void updateHeartbeat(const std::function<void(HeartbeatRecord&)>& change);

 private:
  std::optional<int> takeScripted(int cmd);

  mutable std::mutex mutex_;
  Binding initialBinding_;
  Binding binding_;
  HeartbeatRecord heartbeat_;
  std::map<int, std::vector<int>> scripts_;
  std::map<int, std::vector<uint8_t>> payloads_;
};

}  // namespace kovsim
