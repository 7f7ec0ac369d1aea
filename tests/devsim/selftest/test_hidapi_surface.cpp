// hidapi's C functions as the simulator offers them: enumeration, open, read, write, errors,
// disconnection, handle accounting and the functions it refuses.
#include "sim_fixture.h"

#include "mini_host.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <cwchar>
#include <functional>
#include <thread>

using namespace kovsim;
using testhost::MiniHost;

namespace {

// Holds copies of one list entry, so that they stay valid after the list is freed. serialNull
// keeps a missing serial apart from an empty one, since both leave the string empty.
struct EnumEntry {
  std::string path;
  std::wstring serial;
  bool serialNull = false;
  int interfaceNumber = 0;
  unsigned short usagePage = 0;
};

// Copies the linked list into a vector in the same order and frees it. It also checks bus type and
// vendor id on each entry, so a call with 0, 0 still proves that only the simulator's devices are
// listed.
std::vector<EnumEntry> enumerate(unsigned short vid = KOV_USB_VENDOR_ID, unsigned short pid = KOV_USB_PRODUCT_ID) {
  std::vector<EnumEntry> out;
  hid_device_info* list = hid_enumerate(vid, pid);
  for (hid_device_info* d = list; d; d = d->next) {
    EnumEntry e;
    e.path = d->path;
    e.serialNull = d->serial_number == nullptr;
    // A wstring must not be built from a null pointer, so a missing serial is left as the empty
    // default and shows only in serialNull.
    if (d->serial_number) e.serial = d->serial_number;
    e.interfaceNumber = d->interface_number;
    e.usagePage = d->usage_page;
    EXPECT_EQ(d->bus_type, HID_API_BUS_USB);
    EXPECT_EQ(d->vendor_id, KOV_USB_VENDOR_ID);
    out.push_back(e);
  }
  hid_free_enumeration(list);
  return out;
}

}  // namespace

using HidapiSurface = SimTest;

TEST_F(HidapiSurface, EnumeratesEveryInterfaceInPlugOrder) {
  DeviceConfig a = config(L"KOVA00001");
  // Each interface is an entry of its own, so this device gives two and the next one gives one:
  // three in all.
  a.interfaces = 2;
  plug(a);
  plug(config(L"KOVSIM0002"));
  const auto all = enumerate();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].serial, L"KOVA00001");
  EXPECT_EQ(all[0].interfaceNumber, 0);
  EXPECT_EQ(all[0].usagePage, 0xFF00);
  EXPECT_EQ(all[1].serial, L"KOVA00001");
  EXPECT_EQ(all[1].interfaceNumber, 1);
  // Usage page 0xFF00 tells the first interface from the second, which is how a caller can pick
  // the right one although both share a serial.
  EXPECT_NE(all[1].usagePage, 0xFF00);
  EXPECT_EQ(all[2].serial, L"KOVSIM0002");
  EXPECT_NE(all[0].path, all[1].path);
  EXPECT_NE(all[0].path, all[2].path);
  // In hidapi 0 matches any vendor or product id, so this must find the same three entries.
  EXPECT_EQ(enumerate(0, 0).size(), 3u);

  EXPECT_TRUE(enumerate(0x1234, 0x5678).empty());
  // A null handle asks for the error that belongs to no open device, which is where a failed
  // enumeration leaves its text.
  EXPECT_STREQ(hid_error(nullptr), L"No HID devices with requested VID/PID found in the system.");

  // Replugging moves the device to the end of the plug order, so the single-interface device is
  // now entry 0 and both interfaces of this one follow it.
  Simulator::instance().replug(L"KOVA00001", true);
  const auto after = enumerate();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].serial, L"KOVSIM0002") << "a replugged device comes last";
}

TEST_F(HidapiSurface, EmptyAndAbsentSerials) {
  DeviceConfig absent = config(L"");
  // Both devices are configured with an empty serial, and only this flag makes the first one
  // report a null pointer instead of an empty string.
  absent.serialAbsent = true;
  plug(absent);
  plug(config(L""));
  const auto all = enumerate();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].serialNull);
  EXPECT_FALSE(all[1].serialNull);
  EXPECT_EQ(all[1].serial, L"");

  // An empty serial is a value to match, not a wildcard. It must skip the first device, which has
  // no serial at all, and open the second.
  hid_device* byEmpty = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"");
  ASSERT_NE(byEmpty, nullptr);
  hid_close(byEmpty);
  EXPECT_EQ(Simulator::instance().devices()[1]->counters().hidOpens, 1u) << "the empty serial matched the second device";
  // A null serial means any device, so the first in plug order is taken. The open counters, still
  // readable after the close, show which device each call reached.
  hid_device* any = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, nullptr);
  ASSERT_NE(any, nullptr);
  hid_close(any);
  EXPECT_EQ(Simulator::instance().devices()[0]->counters().hidOpens, 1u) << "no serial: the first device";
}

TEST_F(HidapiSurface, OpenWithAnUnknownSerialFails) {
  Device& device = plug();
  EXPECT_EQ(hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVNOSUCH"), nullptr);
  EXPECT_STREQ(hid_error(nullptr), L"Device with requested VID/PID/(SerialNumber) not found");
  // No device was matched, so the failure is counted on the simulator, not on a device.
  EXPECT_EQ(Simulator::instance().counters().failedOpens, 1u);
  const Counters c = device.counters();
  // The counters are unsigned, so the sum is 0 only if all three are 0: the plugged device was
  // never touched.
  EXPECT_EQ(c.hidOpens + c.hidReads + c.hidWrites, 0u);
}

TEST_F(HidapiSurface, OpenBySerialTakesTheFirstInterfaceEvenWhenItIsNotTheProtocolOne) {
  DeviceConfig c = config();
  c.interfaces = 2;
  // Moves the protocol to the second interface, while opening by serial still yields the first.
  c.protocolInterface = 1;
  Device& device = plug(c);
  MiniHost host;
  ASSERT_TRUE(host.opened());
  EXPECT_FALSE(host.handshake(300)) << "the other interface never answers";
  // The handshake's writes went to the other interface, so the protocol side must not have counted
  // any of them.
  EXPECT_EQ(device.counters().reportsFromHost, 0u);

  // The protocol interface by its path works.
  const auto all = enumerate();
  // Entry 1 is interface 1 of the only device, the one that speaks the protocol here.
  hid_device* dev = hid_open_path(all[1].path.c_str());
  ASSERT_NE(dev, nullptr);
  hid_close(dev);
}

TEST_F(HidapiSurface, QuietAfterOpenExceptForStaleReports) {
  Device& device = plug();
  Report stale1 = encodeHeartbeat(HeartbeatRecord{});
  Report stale2 = stale1;
  // Changes a single byte, so the reads below can tell the two reports apart and prove that they
  // come out in the order they were queued.
  stale2[3] = 42;
  // Queued before any handle exists. The reports must wait for the open and then be the first ones
  // read.
  device.queueRawReport(stale1, When::BeforeOpen);
  device.queueRawReport(stale2, When::BeforeOpen);
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  ASSERT_NE(dev, nullptr);
  Report r{};
  ASSERT_EQ(hid_read_timeout(dev, r.data(), r.size(), 200), 64);
  EXPECT_EQ(r, stale1);
  ASSERT_EQ(hid_read_timeout(dev, r.data(), r.size(), 200), 64);
  EXPECT_EQ(r, stale2);
  // 0 means that the 200 ms passed without a report. It is not an error, so the handle's error
  // text has to stay at Success.
  EXPECT_EQ(hid_read_timeout(dev, r.data(), r.size(), 200), 0);
  EXPECT_STREQ(hid_error(dev), L"Success");
  hid_close(dev);
}

struct DisconnectCase {
  const char* name;
  DisconnectText text;
};

class Disconnect : public SimTest, public ::testing::WithParamInterface<DisconnectCase> {};

TEST_P(Disconnect, UnplugWakesABlockedReaderAndFailsEveryCall) {
  plug();
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  ASSERT_NE(dev, nullptr);
  // Starts at a value that is neither the timeout's 0 nor the failure's -1, so the check below
  // proves that the reader stored its result.
  std::atomic<int> result{1};
  std::thread reader([&] {
    Report r{};
    // A timeout of -1 blocks for as long as it takes. With nothing to read, only the unplug can
    // end this call.
    result = hid_read_timeout(dev, r.data(), r.size(), -1);
  });
  // Waits until the read has been entered; otherwise the unplug could come first and the test
  // would cover only a read on a dead device. The counter has to rise on entry, since the blocked
  // call cannot return yet.
  ASSERT_TRUE(Simulator::instance().devices()[0]->waitFor(
      [](const Device& d) { return d.counters().hidReads >= 1; }, Ms(2000)));
  Simulator::instance().unplug(L"KOVSIM0001", GetParam().text);
  // The join comes before the result and the error text are looked at, so the reader is done with
  // the handle by then.
  reader.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(std::wstring(hid_error(dev)), GetParam().text.text);
  Report r{};
  r[0] = 3;
  // The handle stays valid after the unplug until it is closed, and reads and writes on it must
  // keep failing.
  EXPECT_EQ(hid_read_timeout(dev, r.data(), r.size(), 1000), -1);
  EXPECT_EQ(hid_write(dev, r.data(), r.size()), -1);
  EXPECT_TRUE(enumerate().empty());
  hid_close(dev);
  // An unplugged device disappears from enumeration but stays in devices(), so its counters can
  // still be read. Closing must work and count as usual.
  EXPECT_EQ(Simulator::instance().devices()[0]->counters().hidCloses, 1u);
  EXPECT_EQ(Simulator::instance().openHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, Disconnect,
                         ::testing::Values(DisconnectCase{"mac", DisconnectText::Mac()},
                                           DisconnectCase{"hidraw", DisconnectText::Hidraw()},
                                           DisconnectCase{"custom", DisconnectText::Custom(L"gone")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidapiSurface, DisconnectTextDefaultsPerSimulatorAndPerDevice) {
  // Sets the text for devices that bring none of their own. KOV1 falls back to it and KOV2
  // overrides it, which is why both unplug calls below pass no text.
  Simulator::instance().setDefaultDisconnectText(DisconnectText::Hidraw());
  plug(config(L"KOV1"));
  DeviceConfig own = config(L"KOV2");
  own.disconnectText = DisconnectText::Custom(L"own text");
  plug(own);
  hid_device* a = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOV1");
  // The next open happens while the first handle is still in use. Without this the simulator would
  // raise an assertion about the second handle.
  Simulator::instance().failOnSecondOpenHandle(false);
  hid_device* b = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOV2");
  Simulator::instance().unplug(L"KOV1");
  Simulator::instance().unplug(L"KOV2");
  Report r{};
  EXPECT_EQ(hid_read_timeout(a, r.data(), r.size(), 10), -1);
  EXPECT_EQ(hid_read_timeout(b, r.data(), r.size(), 10), -1);
  EXPECT_STREQ(hid_error(a), DisconnectText::Hidraw().text.c_str());
  EXPECT_STREQ(hid_error(b), L"own text");
  hid_close(a);
  hid_close(b);
}

TEST_F(HidapiSurface, ReplugGivesAFreshLink) {
  plug();
  {
    // The inner scope ends this host before the unplug, so the second part starts with a new host
    // as well as a new link.
    MiniHost host;
    ASSERT_TRUE(host.handshake());
    EXPECT_FALSE(host.authenticate("", ""));  // unbound: 19 fails, but 16 keyed the link
    EXPECT_TRUE(Simulator::instance().find(L"KOVSIM0001")->linkStatus().keyed);
  }
  Simulator::instance().unplug(L"KOVSIM0001");
  Device& device = Simulator::instance().replug(L"KOVSIM0001", true);
  // The key was set before the unplug, so false here shows that the state was cleared and not
  // merely never set.
  EXPECT_FALSE(device.linkStatus().keyed);
  MiniHost host;
  ASSERT_TRUE(host.opened());
  EXPECT_TRUE(host.handshake());
}

TEST_F(HidapiSurface, SecondOpenHandleRaisesTheAssertionHook) {
  plug();
  hid_device* a = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  hid_device* b = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  ASSERT_NE(a, nullptr);
  // The second open still succeeds: the simulator reports the rule that was broken but does not
  // refuse the handle.
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Simulator::instance().openHandles(), 2);
  // One message for the pair of opens: the first handle alone raises nothing.
  ASSERT_EQ(raised().size(), 1u);
  EXPECT_NE(raised()[0].find("api.second_open_handle"), std::string::npos);
  hid_close(a);
  hid_close(b);
  EXPECT_EQ(Simulator::instance().openHandles(), 0);
  // The maximum is a peak value and stays at 2 after both handles are closed, whereas
  // openHandles() goes back to 0.
  EXPECT_EQ(Simulator::instance().counters().maxOpenHandles, 2);

  // With the check off, the same pair of opens must add nothing, so the number of messages stays
  // at 1.
  Simulator::instance().failOnSecondOpenHandle(false);
  a = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  b = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  hid_close(a);
  hid_close(b);
  EXPECT_EQ(raised().size(), 1u);
}

TEST_F(HidapiSurface, UnusedFunctionsFailAndCountAViolation) {
  plug();
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  ASSERT_NE(dev, nullptr);
  unsigned char buf[64] = {3};
  wchar_t text[64];
  // Each entry returns true when its function fails in its own way: -1 for those returning an int,
  // a null pointer for the others. The name is printed for the one that does not.
  const std::vector<std::pair<const char*, std::function<bool()>>> calls = {
      {"hid_send_feature_report", [&] { return hid_send_feature_report(dev, buf, sizeof buf) == -1; }},
      {"hid_get_feature_report", [&] { return hid_get_feature_report(dev, buf, sizeof buf) == -1; }},
      {"hid_get_input_report", [&] { return hid_get_input_report(dev, buf, sizeof buf) == -1; }},
      {"hid_get_manufacturer_string", [&] { return hid_get_manufacturer_string(dev, text, 64) == -1; }},
      {"hid_get_product_string", [&] { return hid_get_product_string(dev, text, 64) == -1; }},
      {"hid_get_serial_number_string", [&] { return hid_get_serial_number_string(dev, text, 64) == -1; }},
      {"hid_get_indexed_string", [&] { return hid_get_indexed_string(dev, 1, text, 64) == -1; }},
      {"hid_get_device_info", [&] { return hid_get_device_info(dev) == nullptr; }},
      {"hid_version", [&] { return hid_version() == nullptr; }},
      {"hid_version_str", [&] { return hid_version_str() == nullptr; }},
  };
  for (const auto& [name, call] : calls) EXPECT_TRUE(call()) << name;
  // All ten calls count on the simulator. The device sees only the eight that take a handle,
  // because hid_version and hid_version_str belong to no device. A function added to the table
  // changes the first number by itself, but not the 8.
  EXPECT_EQ(Simulator::instance().counters().violations.at("api.unsupported"), static_cast<int>(calls.size()));
  EXPECT_EQ(Simulator::instance().devices()[0]->counters().violation("api.unsupported"), 8);
  hid_close(dev);
}

TEST_F(HidapiSurface, BadArguments) {
  plug();
  unsigned char buf[64] = {3};
  EXPECT_EQ(hid_write(nullptr, buf, sizeof buf), -1);
  EXPECT_EQ(hid_read_timeout(nullptr, buf, sizeof buf, 0), -1);
  EXPECT_EQ(hid_set_nonblocking(nullptr, 1), -1);
  // Has no result to check: the test only requires that closing null returns normally.
  hid_close(nullptr);
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  // A write of zero bytes fails even on an open handle, since there is not even a report id to
  // send.
  EXPECT_EQ(hid_write(dev, buf, 0), -1);
  // No plugged device has this path, so the open must give null.
  EXPECT_EQ(hid_open_path("kovsim:99:0"), nullptr);
  hid_close(dev);
}

TEST_F(HidapiSurface, NonblockingReadsAndTheReadRateCounter) {
  Device& device = plug();
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  ASSERT_EQ(hid_set_nonblocking(dev, 1), 0);
  unsigned char buf[64];
  // In nonblocking mode a read without data returns 0 at once. The 300 calls therefore fit into
  // one second, which the counter below depends on.
  for (int i = 0; i < 300; ++i) EXPECT_EQ(hid_read(dev, buf, sizeof buf), 0);
  EXPECT_GE(device.counters().maxReadCallsPerSecond, 300u) << "a busy loop is visible";
  hid_close(dev);
}

TEST_F(HidapiSurface, InjectedWriteFailure) {
  Device& device = plug();
  hid_device* dev = hid_open(KOV_USB_VENDOR_ID, KOV_USB_PRODUCT_ID, L"KOVSIM0001");
  // Only one write is to fail. The first returns -1 with the given text, and the same buffer then
  // goes through with its full 64 bytes.
  device.failNextWrites(1, L"boom");
  // A complete reset request: report id 3, type 3, and 1 in bytes 10 and 11. The write that
  // succeeds is thus a proper first report for the device.
  unsigned char buf[64] = {3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1};
  EXPECT_EQ(hid_write(dev, buf, sizeof buf), -1);
  EXPECT_STREQ(hid_error(dev), L"boom");
  EXPECT_EQ(hid_write(dev, buf, sizeof buf), 64);
  hid_close(dev);
}

TEST_F(HidapiSurface, InitAndExit) {
  EXPECT_EQ(hid_init(), 0);
  EXPECT_EQ(hid_exit(), 0);
  EXPECT_STREQ(hid_error(nullptr), L"Success");
  // Counts calls to hid_init, so hid_exit does not lower it.
  EXPECT_EQ(Simulator::instance().counters().inits, 1u);
}

// Three threads use the simulator at once: one enumerates, one changes the heartbeat and reads
// counters, and the test itself exchanges commands. The aim is that none disturbs the command
// exchange.
TEST_F(HidapiSurface, ConcurrentCallersShareTheSimulator) {
  plug();
  MiniHost host;
  ASSERT_TRUE(host.handshake());
  std::atomic<bool> stop{false};
  std::thread enumerator([&] {
    while (!stop) hid_free_enumeration(hid_enumerate(0, 0));
  });
  std::thread controller([&] {
    Device* d = Simulator::instance().find(L"KOVSIM0001");
    for (int i = 0; !stop; ++i) {
      // The level wraps at 256, so the record keeps changing for as long as the loop runs.
      d->linkModel()->updateHeartbeat([&](HeartbeatRecord& r) { r.battery_level = static_cast<uint8_t>(i); });
      (void)d->counters();
      std::this_thread::sleep_for(Ms(2));
    }
  });
  // Asks for pushed heartbeats, so the controller's changes travel to the host in between the
  // command replies.
  host.requestHeartbeat(true);
  for (int i = 0; i < 20; ++i) {
    host.sendCommand(43, {static_cast<uint8_t>(i & 1)});
    ASSERT_TRUE(host.waitReply(43).has_value()) << i;
  }
  // Both loops end only on this flag, so it must be set before the joins or they would wait
  // forever.
  stop = true;
  enumerator.join();
  controller.join();
  EXPECT_EQ(Simulator::instance().find(L"KOVSIM0001")->counters().totalViolations(), 0);
}
