// Fuzz target: the PC end of the HID report link fed with arbitrary 64-byte reports (each input
// is cut into reports; a shorter tail is zero-padded), with one send tick after each report.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_check.h"
#include "modules/usbcdc/hid_protocol.h"

namespace {

#if KOV_TEST_SEAMS
uint64_t g_fake_now = 0;
uint64_t FakeClock() { return g_fake_now; }
#endif

_mavlink_message_package_list g_out;

bool IsKnownSendType(uint8_t type) { return type <= 6 || type == 0xEC || type == 0xED; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if KOV_TEST_SEAMS
  g_fake_now = 1000;
  hid_protocol_set_clock_source(&FakeClock);
  hid_protocol_test_reset();
#else
  hid_protocol_init();
#endif
  // Some outgoing data, so that resend requests from the "device" find packages in the pool.
  const uint8_t outgoing[200] = {1, 2, 3};
  send_mavlink_message_to_hid(outgoing, sizeof(outgoing));

  for (size_t offset = 0; offset < size; offset += HID_REPORT_SIZE) {
    uint8_t report[HID_REPORT_SIZE] = {0};
    const size_t n = size - offset < HID_REPORT_SIZE ? size - offset : HID_REPORT_SIZE;
    std::memcpy(report, data + offset, n);

    _pclink_heartbeat_short_status status{};
    uint8_t heartbeat = 0xAA;
    recv_hid_data_of_pc(report, HID_REPORT_SIZE, &g_out, &status, &heartbeat);
    FUZZ_CHECK(heartbeat == 0 || heartbeat == 1);
    FUZZ_CHECK(heartbeat == 0 || report[1] == 0xEF);
    FUZZ_CHECK(g_out.count <= MAVLINK_MESSAGE_PACKAGE_LIST_SIZE);
    for (uint16_t i = 0; i < g_out.count; ++i) FUZZ_CHECK(g_out.list[i].len <= HID_PACKAGE_DATA_SIZE);

    uint8_t sent[HID_REPORT_SIZE];
    const int written = get_next_send_hid_message(sent, sizeof(sent));
    FUZZ_CHECK(written == 0 || written == HID_REPORT_SIZE);
    if (written == HID_REPORT_SIZE) {
      FUZZ_CHECK(sent[0] == HID_REPORT_ID);
      FUZZ_CHECK(IsKnownSendType(sent[1]));
      FUZZ_CHECK(sent[HID_REPORT_LEN_OFFSET] <= HID_PACKAGE_DATA_SIZE);
    }
#if KOV_TEST_SEAMS
    g_fake_now += report[63];  // the byte the protocol never reads drives the clock
#endif
  }
  return 0;
}
