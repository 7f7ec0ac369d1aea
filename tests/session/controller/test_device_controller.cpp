// The device controller against the device simulator: discovery of several devices and
// interfaces, the current device and switching, unplugging, the read-error filter, the device
// entries for QML, and the hand-over of every change to the view models.
#include "kovsim.h"

#include <QMetaProperty>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "analytics/tracker/applog_recorder.h"
#include "controller_test_support.h"
#include "app/services/model_manager.h"
#include "controller/device_controller.h"
#include "controller/device_info.h"
#include "devices/kov_device/kov_device.h"
#include "foundation/log/log_capture.h"
#include "modules/usbcdc/pcmav_link.h"
#include "session/device/kov_device_test_access.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"

using KOV::DeviceController;
using KOV::DeviceInfo;
using KOV::KovDevice;

namespace {

// The order of the controller's list is kept, so comparing with an expected list checks the order
// as well as the members. The cast is not checked for null: each object in deviceList must be a
// DeviceInfo.
QStringList ListedIds(const DeviceController* controller) {
  QStringList out;
  for (QObject* object : controller->deviceList()) out << qobject_cast<DeviceInfo*>(object)->deviceId();
  return out;
}

// Returns a list rather than one id, so that comparing it with a one-element list fails both when
// no entry is marked current and when two are.
QStringList CurrentIds(const DeviceController* controller) {
  QStringList out;
  for (QObject* object : controller->deviceList()) {
    auto* info = qobject_cast<DeviceInfo*>(object);
    if (info->isCurrent()) out << info->deviceId();
  }
  return out;
}

// Waits until the controller has run `passes` more discovery passes.
bool WaitPasses(int passes) {
  // The target is relative to the counter at the time of the call: with 12 enumerations so far and
  // 3 passes, the wait ends at 15. qWaitFor keeps processing events meanwhile, so timers and
  // queued calls on this thread still run.
  const uint64_t target = kovsim::Simulator::instance().counters().enumerations + static_cast<uint64_t>(passes);
  return QTest::qWaitFor([&] { return kovsim::Simulator::instance().counters().enumerations >= target; }, kWaitMs);
}

// Counts the recorded lines that begin with the event's name and carry the serial as a JSON
// member. The '|' after the name and the closing quote after the serial make both matches exact,
// so a longer name or serial with the same beginning is not counted.
int CountEvents(const AppLogRecorder& recorder, const QString& name, const QString& serial) {
  int n = 0;
  const QString key = QStringLiteral("\"mic_serial_number\":\"%1\"").arg(serial);
  for (const QString& line : recorder.lines()) {
    if (line.startsWith(QStringLiteral("AppLog_onEvent(") + name + QLatin1Char('|')) && line.contains(key)) ++n;
  }
  return n;
}

}  // namespace

// Lets QTest keep a PluggedList in a data column and QFETCH take it out again. The macro
// specializes a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(PluggedList)

class DeviceControllerTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest runs initTestCase once before all tests, and init and cleanup around every test function
  // and every data row. A slot whose name ends in _data supplies the rows for the slot without
  // that ending.
  void initTestCase();
  void init();
  void cleanup();

  void discovery_data();
  void discovery();
  void secondDeviceDoesNotTakeOver();
  void enumerationOrderAloneIsNoChange();
  void unplugCurrentHandsOverToNext();
  void unplugOnlyDeviceHandsOverNull();
  void switchDevice_data();
  void switchDevice();
  void switchRefusedWhileChangePending();
  void switchingKeepsOneLink();
  void readErrorHidesDeviceUntilFilterEnds();
  void unplugReadErrorAndReplug();
  void deviceInfoIsReadOnly();
  void deviceInfoFollowsCurrentDevice();
  void previousDeviceIsDisconnectedBeforeRelease();

 private:
  // Called only after init has set the timings and registered the recorder. A test that wants
  // devices found together plugs them before this call.
  DeviceController* Start() { return DeviceController::GetInstance(); }

  // Made anew for every test. Its sink in ModelManager captures a raw pointer to the recorder, so
  // the recorder must outlive the last hand-over.
  std::unique_ptr<HandoverRecorder> handovers_;
};

void DeviceControllerTest::initTestCase() {
  // Test mode moves the QStandardPaths locations to separate test folders, so the run does not
  // touch the user's own settings and data.
  QStandardPaths::setTestModeEnabled(true);
  // Points the hosts numbered 0 up to and including CrashCollector at the loopback address, which
  // keeps requests to them on this machine. An enumerator with a higher value would not be
  // covered.
  for (int h = 0; h <= static_cast<int>(KOV::CloudHost::CrashCollector); ++h) {
    KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
  KOV::AppSettings::Singleton()->setDataReportEnabled(true);
}

void DeviceControllerTest::init() {
  kovsim::Simulator::instance().reset();
  KOV::ModelManager::GetInstance()->ResetForTest();
  DeviceController::Timings timings;
  // A 40 ms interval keeps waits for several passes short. The 600 ms filter spans 15 such
  // intervals, so a filtered device is missed by many passes before it may return.
  timings.refreshIntervalMs = 40;
  timings.hidErrorFilterMs = 600;
  DeviceController::SetTimingsForTest(timings);
  // Registered before a test creates the controller, so that the very first hand-over is recorded
  // too.
  handovers_ = std::make_unique<HandoverRecorder>();
}

void DeviceControllerTest::cleanup() {
  // The order matters: the controller goes first so that it starts nothing new, then the pool's
  // running tasks finish, then the model manager is reset, and only then is the recorder freed, to
  // which the sink still points.
  DeviceController::DestroyInstanceForTest();
  QThreadPool::globalInstance()->waitForDone();
  KOV::ModelManager::GetInstance()->ResetForTest();
  handovers_.reset();
  // Has to be read before the simulator is reset. The limit is "at most one" because a test
  // without a usable device may open none. When the check fails, QVERIFY2 returns at once and
  // skips the reset below, but init resets the simulator again before the next test.
  QVERIFY2(kovsim::Simulator::instance().counters().maxOpenHandles <= 1, "two device links were open at once");
  kovsim::Simulator::instance().reset();
}

void DeviceControllerTest::discovery_data() {
  QTest::addColumn<PluggedList>("plugged");
  QTest::addColumn<QStringList>("listed");
  // Whether the log must mention a device skipped for its missing serial.
  QTest::addColumn<bool>("skipsSerialless");

  QTest::newRow("nothing attached") << PluggedList{} << QStringList{} << false;
  QTest::newRow("one device") << PluggedList{{"KOVA0001", 1}} << QStringList{"KOVA0001"} << false;
  // Interfaces of one device share its serial and must fold into one entry: three interfaces, one
  // listed id.
  QTest::newRow("one device, three interfaces")
      << PluggedList{{"KOVA0001", 3}} << QStringList{"KOVA0001"} << false;
  QTest::newRow("two devices with several interfaces")
      << PluggedList{{"KOVA0001", 2}, {"KOVB0002", 3}} << QStringList{"KOVA0001", "KOVB0002"} << false;
  // The third field marks the serial as absent altogether, while the next row has a serial that is
  // present but empty. Both must be skipped without hiding the valid device beside them.
  QTest::newRow("absent serial skipped")
      << PluggedList{{"", 2, true}, {"KOVB0002", 1}} << QStringList{"KOVB0002"} << true;
  QTest::newRow("empty serial skipped")
      << PluggedList{{"", 1}, {"KOVB0002", 1}} << QStringList{"KOVB0002"} << true;
  QTest::newRow("only a device without serial") << PluggedList{{"", 1, true}} << QStringList{} << true;
  // The fourth field raises the product id by one. Such a device is left out without the message
  // about a missing serial, hence false.
  QTest::newRow("other product id ignored")
      << PluggedList{{"OTHER0001", 1, false, true}, {"KOVB0002", 1}} << QStringList{"KOVB0002"} << false;
}

void DeviceControllerTest::discovery() {
  QFETCH(PluggedList, plugged);
  QFETCH(QStringList, listed);
  QFETCH(bool, skipsSerialless);

  for (const Plugged& p : plugged) Plug(p);
  // Capturing starts before the controller exists, so that messages from its first pass are
  // included.
  LogCapture log;
  DeviceController* controller = Start();
  // The spy can be attached only once the controller exists, so the count of 1 expected below also
  // requires that the first list change is not signalled while Start is still running.
  QSignalSpy listChanged(controller, &DeviceController::deviceListChanged);

  // For rows that list nothing this holds at once, so there it is the wait for three passes that
  // gives a wrong entry time to show up.
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), listed, kWaitMs);
  QVERIFY(WaitPasses(3));  // discovery keeps running; nothing further changes

  QCOMPARE(ListedIds(controller), listed);
  QCOMPARE(controller->deviceCount(), listed.size());
  // Devices found in the same pass are announced together: two devices still give one signal, not
  // two.
  QCOMPARE(listChanged.count(), listed.isEmpty() ? 0 : 1);
  if (listed.isEmpty()) {
    QCOMPARE(handovers_->ids(), QStringList{});
    QCOMPARE(CurrentIds(controller), QStringList{});
  } else {
    // The first device found becomes current and is handed to the view models once.
    QCOMPARE(handovers_->ids(), QStringList{listed.first()});
    QCOMPARE(CurrentIds(controller), QStringList{listed.first()});
  }
  // Only whether the message appeared is compared; how often it is logged over the passes is left
  // open.
  QCOMPARE(log.count(QLatin1Char('I'), QStringLiteral("Skipping HID device without serial")) > 0, skipsSerialless);
}

void DeviceControllerTest::secondDeviceDoesNotTakeOver() {
  Plug(QStringLiteral("KOVA0001"));
  DeviceController* controller = Start();
  // Waiting for the first hand-over before plugging the second device makes certain which one is
  // current.
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), QStringList{"KOVA0001"}, kWaitMs);

  Plug(Plugged{"KOVB0002", 2});
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  QCOMPARE(CurrentIds(controller), QStringList{"KOVA0001"});
  QCOMPARE(handovers_->ids(), QStringList{"KOVA0001"});
}

void DeviceControllerTest::enumerationOrderAloneIsNoChange() {
  kovsim::Device& a = Plug(QStringLiteral("KOVA0001"));
  kovsim::Device& b = Plug(QStringLiteral("KOVB0002"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  // Attached after the list has settled, so that only signals caused by the new order are counted.
  QSignalSpy listChanged(controller, &DeviceController::deviceListChanged);

  // B now enumerates first.
  const uint64_t order_a = a.plugOrder();
  // Plain swap through order_a, needed because this line overwrites the first device's own value.
  a.setPlugOrder(b.plugOrder());
  b.setPlugOrder(order_a);
  QVERIFY(WaitPasses(4));

  QCOMPARE(listChanged.count(), 0);
  QCOMPARE(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}));
  QCOMPARE(handovers_->ids(), QStringList{"KOVA0001"});
}

void DeviceControllerTest::unplugCurrentHandsOverToNext() {
  // The reported serials differ from the USB serials on purpose: the list and the hand-overs go by
  // the USB serial, whereas devSN and the analytics event carry the reported one.
  Plug(QStringLiteral("KOVA0001"), QStringLiteral("KOVSNA000001"));
  Plug(QStringLiteral("KOVB0002"), QStringLiteral("KOVSNB000002"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  // The disconnect event carries the serial the device reported.
  QTRY_COMPARE_WITH_TIMEOUT(controller->FindDeviceInfo(QStringLiteral("KOVA0001"))->devSN(),
                            QStringLiteral("KOVSNA000001"), kWaitMs);

  // The spy and the recorder start only after both devices have settled, so the counts of 1 below
  // belong to the unplugging alone.
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  AppLogRecorder analytics;
  kovsim::Simulator::instance().unplug(L"KOVA0001");

  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  // Checked without a further wait: once the hand-over is visible, the list, the current mark and
  // the request to close the settings page must already be in place.
  QCOMPARE(ListedIds(controller), QStringList{"KOVB0002"});
  QCOMPARE(CurrentIds(controller), QStringList{"KOVB0002"});
  QCOMPARE(closeSettings.count(), 1);
  QCOMPARE(CountEvents(analytics, QStringLiteral("client_disconnect_kov"), QStringLiteral("KOVSNA000001")), 1);
  // Neither the first device object nor its link may still be alive, which also rules out a
  // forgotten shared_ptr to either.
  QVERIFY(handovers_->expired(0));
  QCOMPARE(handovers_->overlaps(), 0);
}

void DeviceControllerTest::unplugOnlyDeviceHandsOverNull() {
  Plug(QStringLiteral("KOVA0001"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), QStringList{"KOVA0001"}, kWaitMs);
  QSignalSpy listChanged(controller, &DeviceController::deviceListChanged);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);

  kovsim::Simulator::instance().unplug(L"KOVA0001");

  // The recorder notes a null device as "", so this shows that the view models are told the device
  // is gone and do not just stop hearing about it.
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", ""}), kWaitMs);
  QCOMPARE(controller->deviceCount(), 0);
  // The number of list signals is left open; only their absence would be wrong.
  QVERIFY(listChanged.count() >= 1);
  QCOMPARE(closeSettings.count(), 1);
  QVERIFY(handovers_->expired(0));
}

void DeviceControllerTest::switchDevice_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("handovers");
  QTest::addColumn<QStringList>("current");
  // An empty warning or info means that no message of that level mentioning switchDevice may be
  // logged.
  QTest::addColumn<QString>("warning");
  QTest::addColumn<QString>("info");

  QTest::newRow("to another listed device")
      << "KOVB0002" << QStringList{"KOVA0001", "KOVB0002"} << QStringList{"KOVB0002"} << QString()
      << "switchDevice to: KOVB0002";
  // Choosing the device that is already current does nothing at all: no second hand-over and no
  // message.
  QTest::newRow("to the current device")
      << "KOVA0001" << QStringList{"KOVA0001"} << QStringList{"KOVA0001"} << QString() << QString();
  QTest::newRow("to a device not listed")
      << "KOVX9999" << QStringList{"KOVA0001"} << QStringList{"KOVA0001"}
      << "switchDevice target not found: KOVX9999" << QString();
}

void DeviceControllerTest::switchDevice() {
  QFETCH(QString, target);
  QFETCH(QStringList, handovers);
  QFETCH(QStringList, current);
  QFETCH(QString, warning);
  QFETCH(QString, info);

  Plug(QStringLiteral("KOVA0001"));
  kovsim::Device& b = Plug(QStringLiteral("KOVB0002"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  // The first device is current at this point, so its mark must change exactly once when the
  // switch succeeds and not at all in the other rows.
  QSignalSpy aCurrent(controller->FindDeviceInfo(QStringLiteral("KOVA0001")), &DeviceInfo::isCurrentChanged);
  // Events before this mark are ignored later on, so only a request sent after the switch can
  // satisfy the wait.
  const uint64_t mark_b = b.eventMark();
  LogCapture log;

  controller->switchDevice(target);

  // Compared without waiting: switchDevice must finish the hand-over before it returns.
  QCOMPARE(handovers_->ids(), handovers);
  QCOMPARE(CurrentIds(controller), current);
  QCOMPARE(aCurrent.count(), current.contains(QStringLiteral("KOVA0001")) ? 0 : 1);
  // Unlike unplugging, switching leaves the settings page open.
  QCOMPARE(closeSettings.count(), 0);
  // The total over all messages mentioning switchDevice is checked first, then the exact text, so
  // an extra message fails the test as surely as a wrong one.
  QCOMPARE(log.countContaining(QLatin1Char('W'), QStringLiteral("switchDevice")), warning.isEmpty() ? 0 : 1);
  if (!warning.isEmpty()) QCOMPARE(log.count(QLatin1Char('W'), warning), 1);
  QCOMPARE(log.countContaining(QLatin1Char('I'), QStringLiteral("switchDevice")), info.isEmpty() ? 0 : 1);
  if (!info.isEmpty()) {
    QCOMPARE(log.count(QLatin1Char('I'), info), 1);
    // The new device object opened its own link to the chosen device.
    QVERIFY2(b.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark_b), kovsim::Ms(kWaitMs)),
             b.dumpEvents().c_str());
  }
  QCOMPARE(handovers_->overlaps(), 0);
}

void DeviceControllerTest::switchRefusedWhileChangePending() {
  Plug(QStringLiteral("KOVA0001"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), QStringList{"KOVA0001"}, kWaitMs);
  Plug(QStringLiteral("KOVB0002"));
  LogCapture log;

  // A pass that finds a change leaves its handling queued; a switch meanwhile is refused.
  controller->onRefreshingDevices();
  // No events are processed between the pass above and this call, so the queued handling cannot
  // slip in before the switch is tried.
  controller->switchDevice(QStringLiteral("KOVB0002"));

  QCOMPARE(log.count(QLatin1Char('W'), QStringLiteral("switchDevice ignored: switching or refreshing in progress")), 1);
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  // The refused request is dropped, not remembered: after the refresh is handled the first device
  // is still the current one.
  QCOMPARE(handovers_->ids(), QStringList{"KOVA0001"});

  // Once the change is handled, the switch goes through.
  controller->switchDevice(QStringLiteral("KOVB0002"));
  QCOMPARE(handovers_->ids(), (QStringList{"KOVA0001", "KOVB0002"}));
}

void DeviceControllerTest::switchingKeepsOneLink() {
  kovsim::Device& a = Plug(QStringLiteral("KOVA0001"));
  kovsim::Device& b = Plug(QStringLiteral("KOVB0002"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);

  // Starts with the second device because the first one is current, so each of the four steps is a
  // real change.
  const QStringList order{"KOVB0002", "KOVA0001", "KOVB0002", "KOVA0001"};
  for (const QString& id : order) {
    kovsim::Device& target = id == QLatin1String("KOVA0001") ? a : b;
    // Taken before the switch. Both devices are chosen twice, and without a fresh mark the request
    // from an earlier turn could end the wait too soon.
    const uint64_t mark = target.eventMark();
    controller->switchDevice(id);
    QVERIFY2(target.waitFor(kovsim::until::commandReceived(PC_LINK_CMD_CHECK_DEV_STATUS, mark), kovsim::Ms(kWaitMs)),
             target.dumpEvents().c_str());
    // The request has arrived, so the new link is open; a count of one then proves that the
    // previous link is closed.
    QCOMPARE(kovsim::Simulator::instance().counters().openHandles, 1);
  }
  // The initial hand-over plus four switches makes five in all.
  QCOMPARE(handovers_->ids(), QStringList{"KOVA0001"} + order);
  QCOMPARE(handovers_->overlaps(), 0);
  // The peak also catches a short overlap during a switch, which the count taken after each switch
  // would miss.
  QCOMPARE(kovsim::Simulator::instance().counters().maxOpenHandles, 1);
}

void DeviceControllerTest::readErrorHidesDeviceUntilFilterEnds() {
  Plug(QStringLiteral("KOVA0001"), QStringLiteral("KOVSNA000001"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), QStringList{"KOVA0001"}, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(controller->FindDeviceInfo(QStringLiteral("KOVA0001"))->devSN(),
                            QStringLiteral("KOVSNA000001"), kWaitMs);
  QSignalSpy closeSettings(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::closeSettingPage);
  AppLogRecorder analytics;
  LogCapture log;

  // The link reports the loss while the device is still enumerated.
  controller->onHidReadError(QStringLiteral("KOVA0001"));

  // The simulated device stays plugged in throughout, so only the read-error filter can have
  // removed it from the list.
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", ""}), kWaitMs);
  QCOMPARE(controller->deviceCount(), 0);
  QCOMPARE(closeSettings.count(), 1);
  QCOMPARE(CountEvents(analytics, QStringLiteral("client_disconnect_kov"), QStringLiteral("KOVSNA000001")), 1);

  // Back after the filter period, with a new device object.
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", "", "KOVA0001"}), kWaitMs);
  QCOMPARE(CurrentIds(controller), QStringList{"KOVA0001"});
  QVERIFY(handovers_->expired(0));
  QCOMPARE(handovers_->overlaps(), 0);
  QCOMPARE(log.count(QLatin1Char('I'), QStringLiteral("HID read error received for device: KOVA0001")), 1);
  // The message may come with more than one pass during the filter period, so at least one is
  // asked for. The report and the end of the filter must each be logged exactly once.
  QVERIFY(log.count(QLatin1Char('I'), QStringLiteral("Filtering out device due to HID read error: KOVA0001")) >= 1);
  QCOMPARE(log.count(QLatin1Char('I'), QStringLiteral("Device KOVA0001 removed from filter list after 5 seconds")), 1);
}

void DeviceControllerTest::unplugReadErrorAndReplug() {
  // Discovery slower than the link's 100 ms reads, as in the product, so that the link reports
  // the loss before a pass notices the device is gone.
  DeviceController::Timings timings;
  // Replaces the timings set by init, which works because the controller has not been started yet.
  // The filter of 1500 ms lasts more than three passes of 400 ms, so passes do meet the device
  // while it is hidden.
  timings.refreshIntervalMs = 400;
  timings.hidErrorFilterMs = 1500;
  DeviceController::SetTimingsForTest(timings);

  Plug(QStringLiteral("KOVA0001"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), QStringList{"KOVA0001"}, kWaitMs);
  kovsim::Device* a = kovsim::Simulator::instance().find(L"KOVA0001");
  // Waits for the first reply, so that the link is in full use when the device disappears and its
  // receive thread can notice the loss.
  QVERIFY(a->waitFor(kovsim::until::replySent(PC_LINK_CMD_CHECK_DEV_STATUS), kovsim::Ms(kWaitMs)));
  LogCapture log;

  // The link's receive thread notices the loss and reports it.
  kovsim::Simulator::instance().unplug(L"KOVA0001");
  QTRY_VERIFY_WITH_TIMEOUT(
      log.count(QLatin1Char('I'), QStringLiteral("HID read error received for device: KOVA0001")) == 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", ""}), kWaitMs);

  // Plugged in again at once: still hidden until the filter ends, then activated afresh.
  kovsim::Simulator::instance().replug(L"KOVA0001", true);
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids(), (QStringList{"KOVA0001", "", "KOVA0001"}), kWaitMs);
  // Shows that the device was seen again while the filter was active and was held back by it, not
  // merely found late.
  QVERIFY(log.count(QLatin1Char('I'), QStringLiteral("Filtering out device due to HID read error: KOVA0001")) >= 1);
  QCOMPARE(log.count(QLatin1Char('I'), QStringLiteral("Device KOVA0001 removed from filter list after 5 seconds")), 1);
  QCOMPARE(CurrentIds(controller), QStringList{"KOVA0001"});
  QVERIFY(handovers_->expired(0));
  QCOMPARE(handovers_->overlaps(), 0);
}

void DeviceControllerTest::deviceInfoIsReadOnly() {
  // Works on the static meta-objects alone, so it needs neither a device nor a running controller.
  const QMetaObject& meta = DeviceInfo::staticMetaObject;
  for (const char* name : {"deviceId", "devSN", "devName", "bindStatus", "isCurrent"}) {
    // indexOfProperty gives -1 for an unknown name, so renaming a property that QML may use by
    // name fails here as well.
    const int index = meta.indexOfProperty(name);
    QVERIFY2(index >= 0, name);
    QVERIFY2(!meta.property(index).isWritable(), name);
  }
  QVERIFY(meta.property(meta.indexOfProperty("deviceId")).isConstant());

  const QMetaObject& controller = DeviceController::staticMetaObject;
  for (const char* name : {"deviceList", "deviceCount"}) {
    const int index = controller.indexOfProperty(name);
    QVERIFY2(index >= 0, name);
    QVERIFY2(!controller.property(index).isWritable(), name);
  }
}

void DeviceControllerTest::deviceInfoFollowsCurrentDevice() {
  Plug(QStringLiteral("KOVA0001"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), QStringList{"KOVA0001"}, kWaitMs);
  // The pointer is used until the end of the test, so the entry object has to survive later list
  // changes and the switch.
  DeviceInfo* a = controller->FindDeviceInfo(QStringLiteral("KOVA0001"));
  QVERIFY(a != nullptr);
  QSignalSpy aSn(a, &DeviceInfo::devSNChanged);
  QSignalSpy aName(a, &DeviceInfo::devNameChanged);
  QSignalSpy aBind(a, &DeviceInfo::bindStatusChanged);

  // The device's reply to the information request fills the entry in.
  QTRY_COMPARE_WITH_TIMEOUT(a->devSN(), QStringLiteral("KOVA0001"), kWaitMs);
  // The expected name ends with the last five characters of the serial: A0001 for KOVA0001.
  QCOMPARE(a->devName(), QStringLiteral("Zorva A0001"));
  QCOMPARE(aSn.count(), 1);
  QCOMPARE(aName.count(), 1);

  {
    // The inner scope drops this strong reference at its end. Held longer, it would keep the
    // device object alive beyond the next hand-over.
    std::shared_ptr<KovDevice> device = handovers_->current();
    QVERIFY(device != nullptr);
    KOV::KovDeviceTestAccess::setBindingStatus(*device, KOV::CommonEnums::BoundOther);
    emit device->connectBindingStatusChanged();
  }
  // No wait here: the entry must have taken over the new status by the time the signal's emission
  // returns.
  QCOMPARE(a->bindStatus(), static_cast<int>(KOV::CommonEnums::BoundOther));
  QCOMPARE(aBind.count(), 1);

  // A second device's entry starts empty and does not follow the current device.
  Plug(QStringLiteral("KOVB0002"));
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  DeviceInfo* b = controller->FindDeviceInfo(QStringLiteral("KOVB0002"));
  // Only the current device has a device object and a link, so nothing has filled this entry in
  // and it shows its initial values.
  QCOMPARE(b->devSN(), QString());
  QCOMPARE(b->devName(), QString());
  QCOMPARE(b->bindStatus(), 0);
  QCOMPARE(b->isCurrent(), false);
  {
    // Changes the current device once more, now with two entries listed, to show that the signal
    // reaches only the entry it belongs to.
    std::shared_ptr<KovDevice> device = handovers_->current();
    KOV::KovDeviceTestAccess::setBindingStatus(*device, KOV::CommonEnums::Connected);
    emit device->connectBindingStatusChanged();
  }
  QCOMPARE(a->bindStatus(), static_cast<int>(KOV::CommonEnums::Connected));
  QCOMPARE(b->bindStatus(), 0);

  // After a switch the old entry keeps its values and the new one follows its device.
  QSignalSpy bCurrent(b, &DeviceInfo::isCurrentChanged);
  controller->switchDevice(QStringLiteral("KOVB0002"));
  QCOMPARE(bCurrent.count(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(b->devSN(), QStringLiteral("KOVB0002"), kWaitMs);
  QCOMPARE(b->devName(), QStringLiteral("Zorva B0002"));
  // The first device's object has been given up by now, so these values must be held by the entry
  // itself.
  QCOMPARE(a->devSN(), QStringLiteral("KOVA0001"));
  QCOMPARE(a->bindStatus(), static_cast<int>(KOV::CommonEnums::Connected));
  QCOMPARE(a->isCurrent(), false);
  // Still the single signal from the first reply: the switch neither cleared nor rewrote the old
  // entry's serial.
  QCOMPARE(aSn.count(), 1);
}

void DeviceControllerTest::previousDeviceIsDisconnectedBeforeRelease() {
  Plug(QStringLiteral("KOVA0001"));
  Plug(QStringLiteral("KOVB0002"));
  DeviceController* controller = Start();
  QTRY_COMPARE_WITH_TIMEOUT(ListedIds(controller), (QStringList{"KOVA0001", "KOVB0002"}), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(handovers_->current() != nullptr, kWaitMs);

  // Someone outside the controller listens to the current device, up to its very end.
  QObject listener;
  int heard = 0;
  {
    // Locks the recorder's weak pointer just long enough to connect the listener.
    std::shared_ptr<KovDevice> previous = handovers_->current();
    const QString other = previous->GetDeviceId() == QLatin1String("KOVA0001") ? QStringLiteral("KOVB0002")
                                                                                 : QStringLiteral("KOVA0001");
    connect(previous.get(), &KovDevice::currentDevNameChanged, &listener, [&heard] { ++heard; });
    // QObject emits destroyed from its destructor, so the listener hears it unless its connections
    // have been cut before the release.
    connect(previous.get(), &QObject::destroyed, &listener, [&heard] { ++heard; });
    // The test's own reference must go before the switch; otherwise the device would outlive the
    // hand-over and the controller's release would not be the last one.
    previous.reset();
    controller->switchDevice(other);
  }
  QTRY_COMPARE_WITH_TIMEOUT(handovers_->ids().size(), 2, kWaitMs);
  // Waiting until the object is really gone gives the zero below its meaning: the destructor has
  // run and the listener heard nothing.
  QTRY_VERIFY_WITH_TIMEOUT(handovers_->expired(0), kWaitMs);
  QCOMPARE(heard, 0);
}

// Supplies main and runs the private slots. The moc file is included below because the class with
// Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(DeviceControllerTest)
#include "test_device_controller.moc"
