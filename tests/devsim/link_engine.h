// The device side of the whole link stack for one simulated device: report protocol, MAVLink,
// pc_link with AES, the key and token exchange and heartbeats. It asks its DeviceModel what to
// answer. No threads and no locks: kovsim::Device calls it under its own lock and paces it.
#pragma once

#include "conformance.h"
#include "device_model.h"
#include "event_log.h"
#include "link_options.h"
#include "mavlink_codec.h"
#include "report_link.h"

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace kovsim {

struct LinkStatus {
  bool hostSpoke = false;
  bool keyed = false;
  std::string keyName = "none";
  uint32_t token = 0;
  uint64_t lastAssignedId = 0;
  uint64_t lastConfirmedId = 0;
  uint64_t lastDeliveredHostId = 0;
  bool deviceResetPending = false;
  bool heartbeatPushActive = false;
};

class LinkEngine {
 public:
  LinkEngine(EventLog& log, Counters& counters, HostConformance& conformance, uint32_t defaultToken);

  void setModel(DeviceModel* model) { model_ = model; }
  void setOptions(const LinkOptions& options);
  const LinkOptions& options() const { return options_; }

  // Fresh link state (plug, replug, unplug).
  void clearAll();
  // A host opened the protocol interface; the device stays quiet until the host writes.
  void onOpen(TimePoint now);
  void onAllClosed() { opened_ = false; }
  // `arrived`: when the report reached the device's end of the wire (its write time, paced and
  // delayed); the report's event is stamped with it, so a busy engine does not skew host timings.
  void onHostReport(const Report& report, TimePoint now, TimePoint arrived);
  void tick(TimePoint now);
  bool next(TimePoint now, Report* out);
  bool hasSendable() const;
  TimePoint nextTimer(TimePoint now) const;

  void reboot();
  void queueRawNow(const Report& report) { ungated_.push_back(report); }
  void injectMavlinkFault(MavlinkFault fault, int count);
  void sendSyncAhead(uint64_t ahead) { reportLink_.queueSyncAhead(ahead); }
  void skipDataIds(uint64_t n) { reportLink_.skipIds(n); }
  void modelChanged() { heartbeatChanged_ = true; }

  LinkStatus status() const;

 private:
  struct Crypto {
    bool keyed = false;
    AesKey key{};
    std::string keyName = "none";
    uint32_t token = 0;
  };
  struct PendingReply {
    int cmd = 0;
    std::vector<uint8_t> plaintext;
    std::vector<std::vector<uint8_t>> chunks;
    int copies = 1;
  };

  void resetLinkState(bool keepCrypto);
  void log(Event event);
  void onStream(const std::vector<std::vector<uint8_t>>& chunks, TimePoint now);
  void onFrame(const ParsedFrame& frame, TimePoint now);
  void onPacket(const uint8_t* packet, TimePoint now);
  void onCommand(int cmd, std::vector<uint8_t> payload, bool keyed, uint32_t token, size_t pieces, TimePoint now);
  void onHeartbeatRequest(uint8_t kind, TimePoint now);
  void sendHeartbeat(TimePoint now, bool push);
  void sendReply(int cmd, const std::vector<uint8_t>& plaintext, bool encrypt, const Crypto& with, int delayMs,
                 int copies, TimePoint now);
  // Replies the engine builds itself (16, 19, 20), shaped by the model's knobs.
  void sendLinkReply(int cmd, std::vector<uint8_t> plaintext, bool encrypt, const Crypto& with, int delayMs, TimePoint now);
  void transmit(const PendingReply& reply);

  EventLog& log_;
  Counters& counters_;
  HostConformance& conformance_;
  DeviceModel* model_ = nullptr;
  LinkOptions options_;
  uint32_t defaultToken_;

  ReportLink reportLink_;
  MavParser parser_;
  Crypto crypto_;
  std::vector<uint8_t> rxBuffer_;
  size_t rxPieces_ = 0;
  uint32_t txSeq_ = 0;
  uint8_t mavSeq_ = 0;
  std::deque<MavlinkFault> mavFaults_;
  std::multimap<TimePoint, PendingReply> delayed_;
  std::deque<Report> ungated_;

  bool opened_ = false;
  bool hostSpoke_ = false;
  bool pushActive_ = false;
  bool heartbeatChanged_ = false;
  std::optional<TimePoint> lastHeartbeatAt_;
  std::optional<TimePoint> lastStreamAt_;
};

}  // namespace kovsim
