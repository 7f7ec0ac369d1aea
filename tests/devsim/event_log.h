// The decoded event log of one simulated device (all layers, timestamped) and its counters.
#pragma once

#include "sim_types.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kovsim {

enum class Layer { Bus, Hid, Mavlink, PcLink, Command, Heartbeat, Fault, Violation, Info };

const char* layerName(Layer layer);

struct Event {
  uint64_t number = 0;  // position in the device's log, from 1
  int64_t timeMs = 0;   // since the simulator's epoch
  Layer layer = Layer::Info;
  Direction dir = Direction::HostToDevice;
  int type = -1;        // HID package type, heartbeat request kind
  uint64_t id = 0;      // HID package id
  int len = 0;          // HID len, MAVLink payload length, pc_link len, command payload size
  int seq = -1;         // MAVLink or pc_link sequence
  int sysid = 0;
  int compid = 0;
  uint32_t msgid = 0;
  bool ok = true;       // MAVLink checksum, command accepted
  int cmd = -1;
  uint32_t token = 0;
  uint8_t flags = 0;
  std::string key;      // "none", "K16" or "bind key": the key's name, never its bytes
  std::vector<uint8_t> data;  // decrypted pc_link payload or reassembled command payload
  std::string rule;     // violation rule
  std::string text;

  std::string toString() const;
};

struct Counters {
  std::map<std::string, int> violations;  // by rule
  int totalViolations() const;
  int violation(const std::string& rule) const;

  uint64_t hidOpens = 0;
  uint64_t hidCloses = 0;
  uint64_t hidWrites = 0;
  uint64_t hidWritesFailed = 0;
  uint64_t hidReads = 0;
  uint64_t maxReadCallsPerSecond = 0;  // over any handle of the device, per whole second
  uint64_t reportsFromHost = 0;        // reports that reached the device after link faults
  uint64_t reportsToHost = 0;          // reports put on the wire towards the host
  uint64_t dataFromHost = 0;
  uint64_t duplicateDataFromHost = 0;
  uint64_t resetRequestsFromHost = 0;
  uint64_t resetResponsesSent = 0;
  uint64_t resetRequestsSent = 0;
  uint64_t syncRequestsFromHost = 0;
  uint64_t syncRequestsSent = 0;
  uint64_t resendRequestsFromHost = 0;
  uint64_t unknownResendIds = 0;
  uint64_t resendResponsesSent = 0;
  uint64_t resendRequestsSent = 0;
  uint64_t heartbeatRequestsEC = 0;
  uint64_t heartbeatRequestsED = 0;
  uint64_t heartbeatAnswers = 0;
  uint64_t heartbeatPushes = 0;
  uint64_t framesFromHost = 0;
  uint64_t badFramesFromHost = 0;
  uint64_t packetsFromHost = 0;
  uint64_t tokenDrops = 0;
  uint64_t commandsReceived = 0;
  uint64_t repliesSent = 0;
  uint64_t reportsDroppedByFaults = 0;
};

// Bounded log; the oldest events go first. Not thread-safe (the device's lock guards it).
class EventLog {
 public:
  explicit EventLog(size_t capacity = 100000) : capacity_(capacity) {}

  const Event& add(Event event);
  // Called for every added event, under the same lock as add().
  void setListener(std::function<void(const Event&)> listener) { listener_ = std::move(listener); }
  std::vector<Event> all() const { return {events_.begin(), events_.end()}; }
  std::vector<Event> byLayer(Layer layer) const;
  std::vector<Event> since(uint64_t number) const;  // events numbered > number
  uint64_t lastNumber() const { return next_ - 1; }
  void clear();

 private:
  size_t capacity_;
  uint64_t next_ = 1;
  std::deque<Event> events_;
  std::function<void(const Event&)> listener_;
};

std::string hexBytes(const uint8_t* data, size_t len);

}  // namespace kovsim
