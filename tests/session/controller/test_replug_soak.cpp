// Soak of unplugging and plugging in again through the device controller against the simulator:
// dozens of cycles of four kinds. Throughout, no device object or link outlives the next
// hand-over, the process's thread and file-descriptor counts come back to the same value after
// every cycle, and the simulator finds no fault in the host's traffic or its use of hidapi.
#include "controller_test_support.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <map>
#include <mutex>
#include <string>

#include "controller/device_controller.h"
#include "utilities/helper/cloud_hosts.h"

using KOV::DeviceController;

namespace {

constexpr int kCyclesPerKind = 8;

int CountEntries(const char* folder) { return QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size(); }
int Threads() { return CountEntries("/proc/self/task"); }
int Descriptors() { return CountEntries("/proc/self/fd"); }

}  // namespace

class ReplugSoakTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    for (int h = 0; h <= static_cast<int>(KOV::CloudHost::CrashCollector); ++h) {
      KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
    }
    kovsim::Simulator::instance().reset();
    kovsim::Simulator::instance().setAssertionHook([this](const std::string& what) {
      std::lock_guard<std::mutex> lock(mutex_);
      violations_.push_back(what);
    });
    KOV::ModelManager::GetInstance()->ResetForTest();
    DeviceController::Timings timings;
    timings.refreshIntervalMs = 40;
    timings.hidErrorFilterMs = 150;
    DeviceController::SetTimingsForTest(timings);
  }

  void cleanupTestCase() {
    DeviceController::DestroyInstanceForTest();
    QThreadPool::globalInstance()->waitForDone();
    KOV::ModelManager::GetInstance()->ResetForTest();
    kovsim::Simulator::instance().setAssertionHook(nullptr);
    kovsim::Simulator::instance().reset();
  }

  void replugCycles();

 private:
  // Each kind ends with KOVA0001 current and answered.
  void SettledUnplug();     // the only device, after its link is up
  void EarlyUnplug();       // the only device, right after it was handed over
  void SecondDeviceTakes(); // of two devices, the current one; the other takes over, then gives back
  void Blip();              // out and in again before the controller has noticed

  // Plugging: a new simulated device, or the same one in again; unplugging.
  void PlugNew(const QString& serial) { marks_[serial] = Plug(serial).eventMark(); }
  void Replug(const QString& serial) {
    kovsim::Device& device = kovsim::Simulator::instance().replug(serial.toStdWString(), true);
    marks_[serial] = device.eventMark();
  }
  void Unplug(const QString& serial) { kovsim::Simulator::instance().unplug(serial.toStdWString()); }
  // The device has answered the device-information request since it was last plugged in: its
  // link is fully up.
  bool Answered(const QString& serial) {
    kovsim::Device* device = kovsim::Simulator::instance().find(serial.toStdWString());
    return device != nullptr &&
           device->waitFor(kovsim::until::replySent(PC_LINK_CMD_CHECK_DEV_STATUS, marks_[serial]), kovsim::Ms(kWaitMs));
  }

  QStringList Handed() const { return recorder_->ids(); }
  // Something was handed over after index `from`, and the last hand-over is `serial` ("" none).
  bool WaitHandedOver(const QString& serial, int from) {
    return QTest::qWaitFor([&] { return Handed().size() > from && Handed().last() == serial; }, kWaitMs);
  }

  std::unique_ptr<HandoverRecorder> recorder_;
  std::map<QString, uint64_t> marks_;
  std::mutex mutex_;
  std::vector<std::string> violations_;
};

void ReplugSoakTest::SettledUnplug() {
  QVERIFY(Answered("KOVA0001"));
  int from = Handed().size();
  Unplug("KOVA0001");
  QVERIFY(WaitHandedOver("", from));
  from = Handed().size();
  Replug("KOVA0001");
  QVERIFY(WaitHandedOver("KOVA0001", from));
  QVERIFY(Answered("KOVA0001"));
}

void ReplugSoakTest::EarlyUnplug() {
  int from = Handed().size();
  Unplug("KOVA0001");
  QVERIFY(WaitHandedOver("", from));
  from = Handed().size();
  Replug("KOVA0001");
  QVERIFY(WaitHandedOver("KOVA0001", from));
  // Gone again at once, before its first reply.
  from = Handed().size();
  Unplug("KOVA0001");
  QVERIFY(WaitHandedOver("", from));
  from = Handed().size();
  Replug("KOVA0001");
  QVERIFY(WaitHandedOver("KOVA0001", from));
  QVERIFY(Answered("KOVA0001"));
}

void ReplugSoakTest::SecondDeviceTakes() {
  // The simulator keeps an unplugged device (and its thread) until it is reset: plug the same one in again.
  if (kovsim::Simulator::instance().find(L"KOVB0002") == nullptr) {
    PlugNew("KOVB0002");
  } else {
    Replug("KOVB0002");
  }
  int from = Handed().size();
  Unplug("KOVA0001");
  QVERIFY(WaitHandedOver("KOVB0002", from));
  QVERIFY(Answered("KOVB0002"));
  // Back in while the other device is current, then the other one goes.
  Replug("KOVA0001");
  from = Handed().size();
  Unplug("KOVB0002");
  QVERIFY(WaitHandedOver("KOVA0001", from));
  QVERIFY(!Handed().mid(from).contains(QStringLiteral("KOVB0002")));
  QVERIFY(Answered("KOVA0001"));
}

void ReplugSoakTest::Blip() {
  QVERIFY(Answered("KOVA0001"));
  const int from = Handed().size();
  Replug("KOVA0001");
  // The link notices the loss: the device goes, and comes back once the read-error filter ends.
  QVERIFY(WaitHandedOver("KOVA0001", from));
  QCOMPARE(Handed().mid(from), (QStringList{"", "KOVA0001"}));
  QVERIFY(Answered("KOVA0001"));
}

void ReplugSoakTest::replugCycles() {
  recorder_ = std::make_unique<HandoverRecorder>();
  PlugNew("KOVA0001");
  DeviceController::GetInstance();
  QVERIFY(WaitHandedOver("KOVA0001", 0));
  QVERIFY(Answered("KOVA0001"));
  // One cycle of each kind first, so that every thread and descriptor that stays for the whole
  // process (network, thread pool, log) exists before the counts are taken.
  SettledUnplug();
  EarlyUnplug();
  SecondDeviceTakes();
  Blip();
  QThreadPool::globalInstance()->waitForDone();
  const int threads = Threads();
  const int descriptors = Descriptors();

  for (int cycle = 0; cycle < kCyclesPerKind; ++cycle) {
    for (int kind = 0; kind < 4; ++kind) {
      switch (kind) {
        case 0: SettledUnplug(); break;
        case 1: EarlyUnplug(); break;
        case 2: SecondDeviceTakes(); break;
        default: Blip(); break;
      }
      if (QTest::currentTestFailed()) {
        qWarning("cycle %d, kind %d; handed over: %s", cycle, kind, qPrintable(Handed().join(QLatin1Char(','))));
        return;
      }
      QThreadPool::globalInstance()->waitForDone();
      const QByteArray at = QStringLiteral("cycle %1, kind %2").arg(cycle).arg(kind).toLatin1();
      QVERIFY2(Threads() == threads, at + ": " + QByteArray::number(Threads()) + " threads");
      QVERIFY2(Descriptors() == descriptors, at + ": " + QByteArray::number(Descriptors()) + " descriptors");
      QCOMPARE(recorder_->overlaps(), 0);
    }
  }
  QCOMPARE(kovsim::Simulator::instance().counters().maxOpenHandles, 1);
  std::lock_guard<std::mutex> lock(mutex_);
  QVERIFY2(violations_.empty(), violations_.empty() ? "" : violations_.front().c_str());
}

QTEST_MAIN(ReplugSoakTest)
#include "test_replug_soak.moc"
