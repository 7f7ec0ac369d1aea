// The intervals the product runs with when nothing is injected: one table of the specified
// values, read from a device object and the controller's defaults built with the production
// timings (never from the short timings the other tests inject).
#include <QTest>

#include "controller/device_controller.h"
#include "device_test_support.h"
#include "kov_device_test_access.h"

using KOV::DeviceController;
using KOV::KovDevice;
using KOV::KovDeviceTestAccess;

// Compares the intervals in use without injected timings with a fixed table, one row per interval.
// A single device is built after the default timings are set and serves all rows, since the rows
// only read from it. A deliberate change of a default needs the same change in the table.
class DefaultIntervalsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    devtest::CommonInit();
    // What a process that never injects timings runs with.
    KovDevice::SetTimingsForTest(KovDevice::Timings{});
    // Other code may have injected values into these static timings, so both classes are put back
    // to their defaults before the device is built.
    DeviceController::SetTimingsForTest(DeviceController::Timings{});
    device_ = devtest::MakeDevice();
  }
  void cleanupTestCase() { devtest::ReleaseDevice(device_); }

  void intervals_data() {
    QTest::addColumn<int>("actual");
    QTest::addColumn<int>("specified");
    KovDevice& d = *device_;
    const KovDevice::Timings& timings = KovDevice::GetTimings();
    // A fresh value holds the defaults written in the struct itself, so these rows need no
    // controller object.
    const DeviceController::Timings controller{};
    // Read from the timings because the poll timers do not exist yet on a new device.
    QTest::newRow("status poll, firmware generation 0") << timings.fastPollMs << 300;
    QTest::newRow("status poll, firmware generation 1") << timings.slowPollMs << 1000;
    // Read from the timer itself, so the row also proves that the constructor passes the value on.
    QTest::newRow("heartbeat watchdog") << KovDeviceTestAccess::heartbeatWatchdogTimer(d)->interval() << 10000;
    QTest::newRow("monitor check guard") << KovDeviceTestAccess::monitorGuardTimer(d)->interval() << 3000;
    QTest::newRow("bind flag recheck") << KovDeviceTestAccess::bindFlagRecheckTimer(d)->interval() << 500;
    QTest::newRow("password poll") << timings.passwordPollMs << 500;
    QTest::newRow("Wi-Fi scan after authentication") << timings.postAuthWifiScanMs << 500;
    QTest::newRow("bound to another account, recheck") << KovDeviceTestAccess::boundOtherCheckTimer(d).interval()
                                                        << 5000;
    QTest::newRow("cloud retry") << timings.cloudRetryMs << 3000;
    QTest::newRow("device information asked again, first pause") << timings.statusRetryFirstMs << 100;
    QTest::newRow("device information asked again, longest pause") << timings.statusRetryMaxMs << 5000;
    QTest::newRow("screenshot capture delay") << timings.screenshotCaptureDelayMs << 100;
    QTest::newRow("screenshot batch watchdog") << timings.screenshotWatchdogMs << 120000;
    QTest::newRow("device discovery") << controller.refreshIntervalMs << 2000;
    QTest::newRow("read-error filter") << controller.hidErrorFilterMs << 5000;
  }
  void intervals() {
    QFETCH(int, actual);
    QFETCH(int, specified);
    QCOMPARE(actual, specified);
  }

 private:
  std::shared_ptr<KovDevice> device_;
};

QTEST_MAIN(DefaultIntervalsTest)
#include "test_default_intervals.moc"
