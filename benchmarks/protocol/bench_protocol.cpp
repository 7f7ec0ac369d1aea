// Device-link protocol costs: one send tick per written report, the receive path per report, and
// MAVLink frame encoding and parsing per frame. Reports only; nothing is asserted.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "modules/usbcdc/hid_protocol.h"
#include "modules/usbcdc/pc_mavlink.h"

namespace {

constexpr int kBatch = 390;  // packages queued per refill, below the send list's 400

benchmark::Counter PerItem(double items) {
  return benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One tick that writes a queued data report (queueing is not timed).
void BM_SendTickDataReport(benchmark::State& state) {
  hid_protocol_init();
  uint8_t data[kBatch * HID_PACKAGE_DATA_SIZE];
  std::memset(data, 0x5A, sizeof(data));
  uint8_t report[HID_REPORT_SIZE];
  int64_t reports = 0;
  for (auto _ : state) {
    state.PauseTiming();
    send_mavlink_message_to_hid(data, sizeof(data));
    state.ResumeTiming();
    for (int i = 0; i < kBatch; ++i) {
      std::memset(report, 0, sizeof(report));
      reports += get_next_send_hid_message(report, sizeof(report)) == HID_REPORT_SIZE;
    }
    benchmark::DoNotOptimize(report);
  }
  state.counters["time_per_report"] = PerItem(static_cast<double>(reports));
}
BENCHMARK(BM_SendTickDataReport);

// One tick with nothing to write.
void BM_SendTickIdle(benchmark::State& state) {
  hid_protocol_init();
  uint8_t report[HID_REPORT_SIZE];
  for (auto _ : state) {
    benchmark::DoNotOptimize(get_next_send_hid_message(report, sizeof(report)));
  }
}
BENCHMARK(BM_SendTickIdle);

void FillDataReport(uint8_t* report, uint64_t id) {
  std::memset(report, 0, HID_REPORT_SIZE);
  report[0] = HID_REPORT_ID;
  report[HID_REPORT_TYPE_OFFSET] = HID_MSG_TYPE_OF_DATA;
  for (int i = 0; i < 8; ++i) report[HID_REPORT_ID_OFFSET + i] = static_cast<uint8_t>(id >> (8 * i));
  report[HID_REPORT_LEN_OFFSET] = HID_PACKAGE_DATA_SIZE;
  std::memset(report + HID_REPORT_DATA_OFFSET, 0x33, HID_PACKAGE_DATA_SIZE);
}

// Receive path of an in-order data report, delivered at once.
void BM_ReceiveInOrder(benchmark::State& state) {
  hid_protocol_init();
  auto out = std::make_unique<_mavlink_message_package_list>();
  _pclink_heartbeat_short_status status{};
  uint8_t flag = 0;
  uint8_t report[HID_REPORT_SIZE];
  uint64_t id = 0;
  for (auto _ : state) {
    FillDataReport(report, ++id);
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, out.get(), &status, &flag);
    benchmark::DoNotOptimize(out->count);
  }
}
BENCHMARK(BM_ReceiveInOrder);

// Receive path with every pair swapped: a placeholder and a lose-list entry, then delivery of two.
void BM_ReceiveSwappedPairs(benchmark::State& state) {
  hid_protocol_init();
  auto out = std::make_unique<_mavlink_message_package_list>();
  _pclink_heartbeat_short_status status{};
  uint8_t flag = 0;
  uint8_t report[HID_REPORT_SIZE];
  uint64_t base = 0;
  int64_t reports = 0;
  for (auto _ : state) {
    FillDataReport(report, base + 2);
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, out.get(), &status, &flag);
    FillDataReport(report, base + 1);
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, out.get(), &status, &flag);
    benchmark::DoNotOptimize(out->count);
    base += 2;
    reports += 2;
  }
  state.counters["time_per_report"] = PerItem(static_cast<double>(reports));
}
BENCHMARK(BM_ReceiveSwappedPairs);

// Receive path of a heartbeat answer (decoding the short status).
void BM_ReceiveHeartbeat(benchmark::State& state) {
  hid_protocol_init();
  auto out = std::make_unique<_mavlink_message_package_list>();
  _pclink_heartbeat_short_status status{};
  uint8_t flag = 0;
  uint8_t report[HID_REPORT_SIZE];
  for (int i = 0; i < HID_REPORT_SIZE; ++i) report[i] = static_cast<uint8_t>(i * 13);
  report[0] = HID_REPORT_ID;
  report[HID_REPORT_TYPE_OFFSET] = HID_MSG_TYPE_OF_SHORT_HEARTBEAT_RESP;
  for (auto _ : state) {
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, out.get(), &status, &flag);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_ReceiveHeartbeat);

void FillPacket(uint8_t* packet) {
  for (int i = 0; i < PC_MAVLINK_PKT_LEN; ++i) packet[i] = static_cast<uint8_t>(i * 7 + 1);
  packet[PC_MAVLINK_PKT_LEN - 1] = 0xFF;
}

// Framing one 128-byte packet as message 1000.
void BM_MavlinkEncodeFrame(benchmark::State& state) {
  uint8_t packet[PC_MAVLINK_PKT_LEN];
  FillPacket(packet);
  uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc_mavlink_pack_frame(packet, PC_MAVLINK_PKT_LEN, frame));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * PC_MAVLINK_MAX_FRAME_LEN);
}
BENCHMARK(BM_MavlinkEncodeFrame);

int CountPacket(void* user, uint8_t* /*data*/, int /*len*/, void* /*session*/) {
  ++*static_cast<int64_t*>(user);
  return 0;
}

// Parsing one 140-byte frame, in the chunk sizes the report link delivers.
void BM_MavlinkParseFrame(benchmark::State& state) {
  int64_t packets = 0;
  pc_pkt_cfg_t cfg{"bench", &CountPacket, &packets};
  std::unique_ptr<pc_pkt_t, pc_pkt_deleter> carrier(pc_mavlink_init(&cfg));
  uint8_t packet[PC_MAVLINK_PKT_LEN];
  FillPacket(packet);
  uint8_t frame[PC_MAVLINK_MAX_FRAME_LEN];
  const int frame_len = pc_mavlink_pack_frame(packet, PC_MAVLINK_PKT_LEN, frame);
  for (auto _ : state) {
    for (int pos = 0; pos < frame_len; pos += HID_PACKAGE_DATA_SIZE) {
      const int n = frame_len - pos < HID_PACKAGE_DATA_SIZE ? frame_len - pos : HID_PACKAGE_DATA_SIZE;
      pc_mavlink_recv_pkt_cb(carrier.get(), frame + pos, n, nullptr);
    }
  }
  state.counters["packets"] = static_cast<double>(packets);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * frame_len);
}
BENCHMARK(BM_MavlinkParseFrame);

}  // namespace
