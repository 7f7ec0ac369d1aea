// Checks of the host's traffic against the link rules: report shape and order, MAVLink framing,
// pc_link headers, encryption, tokens and the protocol's timing. Every violation goes to a sink
// with a stable rule name ("hid.size", "pc.token", "time.reset_interval", ...).
#pragma once

#include "mavlink_codec.h"
#include "pclink_codec.h"
#include "sim_types.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovsim {

class HostConformance {
 public:
  using Sink = std::function<void(const std::string& rule, const std::string& detail)>;

  struct WriteContext {
    std::optional<TimePoint> lastResetAnswerDelivered;  // a reset response became readable
    std::optional<TimePoint> lastReportDelivered;       // any report became readable
  };

  HostConformance(Sink sink, uint32_t defaultToken);

  void setToleranceMs(int ms) { toleranceMs_ = ms; }
  // Stream-level checks are skipped while host reports may be corrupted on the wire.
  void setStreamChecksEnabled(bool enabled) { streamChecks_ = enabled; }

  // A host opened the protocol interface: a new link session starts.
  void onOpen();
  // The device reset the link on its own (reboot): numbering checks start over.
  void onDeviceReset();

  void onHostWrite(const uint8_t* data, size_t len, TimePoint now, const WriteContext& context);
  void onHostFrame(const ParsedFrame& frame);
  // payload: the 112 bytes as the device decoded them; alternative: the same bytes decoded the
  // other way (decrypted when they were taken in clear, and the reverse).
  void onHostPacket(const PacketHeader& header, const uint8_t* payload, const uint8_t* alternative);
  void onHostCommand(int cmd, const std::vector<uint8_t>& payload, size_t pieces, TimePoint now);
  // A reply left the device: the host's key and token will follow it.
  void onReplySent(int cmd, const std::vector<uint8_t>& plaintext);

 private:
  template <typename T>
  struct Expect {
    T current{};
    T previous{};
    bool allowPrevious = false;
    void change(T v) {
      if (v == current) return;
      previous = current;
      current = v;
      allowPrevious = true;
    }
    void force(T v) {
      current = v;
      allowPrevious = false;
    }
    bool check(T v) {
      if (v == current) {
        allowPrevious = false;
        return true;
      }
      return allowPrevious && v == previous;
    }
  };

  void fail(const std::string& rule, const std::string& detail) { sink_(rule, detail); }
  bool tooSoon(TimePoint earlier, TimePoint later, int minimumMs) const;
  // later is the host's next send tick after earlier (within the tolerance).
  bool nextTick(TimePoint earlier, TimePoint later) const;
  void checkHid(const uint8_t* data, size_t len, TimePoint now, const WriteContext& context);

  Sink sink_;
  uint32_t defaultToken_;
  int toleranceMs_ = 5;
  bool streamChecks_ = true;

  // HID
  bool firstWriteSeen_ = false;
  std::optional<TimePoint> connectionStart_;  // first reset request of the connection
  bool dataSinceReset_ = false;
  int resetWrites_ = 0;
  std::optional<TimePoint> lastResetWrite_;
  bool rebaseDataIds_ = false;
  uint64_t nextDataId_ = 1;
  std::optional<TimePoint> lastWrite_;
  std::optional<TimePoint> lastWriteDelivered_;  // the last delivery as of the last write
  // Heartbeat requests and answers written tick after tick: they may stand between the host's
  // decision on an idle sync and the sync itself.
  struct FrontRun {
    bool active = false;
    TimePoint start{};
    TimePoint last{};
    std::optional<TimePoint> busyBefore;  // last traffic before the run
  } frontRun_;
  std::map<uint64_t, std::pair<int, TimePoint>> resendRequests_;  // per device id

  // MAVLink
  std::optional<uint8_t> lastMavSeq_;

  // pc_link
  Expect<bool> keyBit_;
  Expect<uint32_t> token_;
  bool seqRebase_ = false;
  uint32_t seqCounter_ = 0;
  bool inMessage_ = false;
  int pieceIndex_ = 0;

  struct Remembered {
    int cmd = -1;
    std::vector<uint8_t> payload;
    TimePoint at{};
    bool answered = true;
  } remembered_;
};

}  // namespace kovsim
