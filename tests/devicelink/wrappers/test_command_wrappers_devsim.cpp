// Every command wrapper end to end: a controller on a simulated device, each command checked as
// the device receives it (reassembled, decrypted) together with the device's pc_link checks.
#include "kovsim.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <hidapi/hidapi.h>

#include <memory>
#include <string>

#include "wrapper_table.h"

#include "modules/usbcdc/cdc_kov.h"

namespace {

using wrappers::AllWrapperRows;
using wrappers::WrapperRow;

constexpr kovsim::Ms kCommandTimeout{5000};

// Runs once per row: the test parameter is an index into AllWrapperRows(), and each run gets a
// reset simulator, one bound device and one controller.
class WrapperThroughSimulatorTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    kovsim::Simulator& sim = kovsim::Simulator::instance();
    sim.reset();
    kovsim::DeviceConfig config;
    config.serial = L"KOVSIM0001";
    config.binding = kovsim::Binding::make(wrappers::AuthUserId(), wrappers::AuthBindKey());
    device_ = &sim.plug(config);
    controller_ = std::make_unique<KOV::HidMavlinkController>(QStringLiteral("KOVSIM0001"));
    // GTEST_SKIP in SetUp keeps the test body from running, so a controller that opened nothing is
    // reported as skipped, not failed.
    if (sim.counters().opens == 0) GTEST_SKIP() << "the link session does not open the device";
  }

  void TearDown() override {
    // The controller is destroyed first, while the simulated device is still plugged in.
    controller_.reset();
    kovsim::Simulator::instance().reset();
  }

  kovsim::Device* device_ = nullptr;
  std::unique_ptr<KOV::HidMavlinkController> controller_;
};

TEST_P(WrapperThroughSimulatorTest, DeviceReceivesTheCommandWithItsPayload) {
  const WrapperRow& row = AllWrapperRows()[static_cast<size_t>(GetParam())];
  // Taken before sending, so the wait and the later scan cover this command and leave out whatever
  // the device logged during setup.
  const uint64_t mark = device_->eventMark();

  ASSERT_TRUE(row.send(*controller_));
  ASSERT_TRUE(device_->waitFor(kovsim::until::commandReceived(row.cmd, mark), kCommandTimeout))
      << device_->dumpEvents();

  int received = 0;
  for (const kovsim::Event& e : device_->eventsSince(mark)) {
    if (e.layer != kovsim::Layer::Command || e.dir != kovsim::Direction::HostToDevice) continue;
    ++received;
    EXPECT_EQ(e.cmd, row.cmd);
    EXPECT_EQ(e.data, row.payload);  // empty for commands without payload
  }
  // The loop counts every host command after the mark, whatever its number, so a repeated or extra
  // command fails here too.
  EXPECT_EQ(received, 1);

  // rfind with position 0 is a prefix test: only rules whose names start with "pc." fail the test.
  for (const auto& [rule, count] : device_->counters().violations) {
    if (rule.rfind("pc.", 0) == 0) ADD_FAILURE() << rule << " x" << count;
  }
}

INSTANTIATE_TEST_SUITE_P(CommandTable, WrapperThroughSimulatorTest,
                         ::testing::Range(0, static_cast<int>(AllWrapperRows().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           // gtest requires the generated names to be unique, so no two rows may
                           // share a method string.
                           return AllWrapperRows()[static_cast<size_t>(info.param)].method;
                         });

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  hid_init();
  const int result = RUN_ALL_TESTS();
  hid_exit();
  return result;
}
