// First: the simulator's headers use the name "emit", which Qt defines as a macro.
#include "kovsim.h"

#include <QTest>
#include <QStandardPaths>

#include <cerrno>
#include <system_error>

#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/log_capture.h"
#include "modules/usbcdc/hid_handler.h"

namespace {

// Collects what the read thread hands over.
class Reports {
 public:
  // The returned lambda captures this, so the Reports object must outlive the handler that holds
  // it; the tests declare it before the handler, so it is destroyed after it. The lambda keeps its
  // own copy of the bytes and takes the lock because it runs on the read thread while the test
  // thread calls list().
  KOV::HidHandler::ReadCallback callback() {
    return [this](unsigned char* data, unsigned long length) {
      std::lock_guard<std::mutex> lock(mutex_);
      list_.append(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length)));
    };
  }
  // Hands out a copy taken under the lock, so a test can inspect it while further reports are
  // being appended.
  QList<QByteArray> list() {
    std::lock_guard<std::mutex> lock(mutex_);
    return list_;
  }

 private:
  std::mutex mutex_;
  QList<QByteArray> list_;
};

// The first report a host sends after opening: a reset request (type 3, id 0, len 1, data 1).
QByteArray ResetRequest() {
  // Byte 0 holds the constant 3, byte 1 the type, bytes 2 to 9 the id (left zero here), byte 10
  // the length; the data starts at byte 11.
  QByteArray r(64, '\0');
  r[0] = 3;
  r[1] = 3;
  r[10] = 1;
  r[11] = 1;
  return r;
}

// The pointer leads into b's own storage. With a temporary, as in Bytes(ResetRequest()), it is
// valid until the end of the full expression, so for the duration of the sendCommand() call but no
// longer.
const unsigned char* Bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

kovsim::Simulator& Sim() { return kovsim::Simulator::instance(); }

}  // namespace

class IdleHidTest : public QObject {
  Q_OBJECT

  std::mutex mutex_;
  // Guarded by mutex_ while the simulator's hook is installed, since the hook may append from
  // another thread.
  std::vector<std::string> violations_;

  std::vector<std::string> violations() {
    std::lock_guard<std::mutex> lock(mutex_);
    return violations_;
  }

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    // The order matters: the simulator is reset and the list emptied before the hook goes in, so
    // the list holds just what this test causes.
    Sim().reset();
    violations_.clear();
    Sim().setAssertionHook([this](const std::string& what) {
      std::lock_guard<std::mutex> lock(mutex_);
      violations_.push_back(what);
    });
  }
  void cleanup() {
    // cleanup() runs after the test function's locals are gone, so a violation made while a
    // handler is being destroyed fails the test too.
    QCOMPARE(violations(), std::vector<std::string>{});
    Sim().setAssertionHook(nullptr);
    Sim().reset();
  }

  void noDevice() {
    KOV::HidHandler handler;
    QVERIFY(!handler.connect());
    QCOMPARE(handler.sendCommand(Bytes(ResetRequest()), 64), -1);
    QCOMPARE(Sim().counters().opens, 0u);
    // One failed open comes from the constructor and one from connect(); sendCommand() without a
    // device returns -1 and adds no attempt.
    QCOMPARE(Sim().counters().failedOpens, 2u);
  }

  void opensOnceAndExchangesReports() {
    kovsim::DeviceConfig config;
    config.serial = L"ABC_0001";
    kovsim::Device& device = Sim().plug(config);
    Reports reports;
    KOV::HidHandler handler;
    handler.setReadCallback(reports.callback());
    QVERIFY(handler.connect());
    QVERIFY(handler.connect());
    // The constructor has already opened the device, so both connect() calls succeed on the
    // existing handle and the count stays at 1.
    QCOMPARE(Sim().counters().opens, 1u);
    QCOMPARE(Sim().openHandles(), 1);

    QCOMPARE(handler.sendCommand(Bytes(ResetRequest()), 64), 64);
    QTRY_VERIFY(!reports.list().isEmpty());
    const QByteArray answer = reports.list().first();
    QCOMPARE(answer.size(), 64);
    QCOMPARE(int(answer[0]), 3);
    QCOMPARE(int(answer[1]), 4);  // reset response
    QCOMPARE(device.counters().resetRequestsFromHost, 1u);
  }

  void rawReportsReachTheCallback() {
    kovsim::Device& device = Sim().plug(kovsim::DeviceConfig{});
    Reports reports;
    KOV::HidHandler handler;
    handler.setReadCallback(reports.callback());
    // No connect() is needed here because the constructor opens the device. The bytes set below
    // must come back unchanged, with the zero rest of the 64 bytes included.
    kovsim::Report raw{};
    raw[0] = 3;
    raw[1] = 0xEF;
    raw[3] = 42;
    device.queueRawReport(raw, kovsim::When::Now);
    QTRY_COMPARE(reports.list().size(), 1);
    QCOMPARE(reports.list().first(), QByteArray(reinterpret_cast<const char*>(raw.data()), 64));
  }

  // The write's own error is logged, also when the reading thread has reset the device's error
  // text (to "Success") before the writer could ask for it.
  void failedWriteLogsItsOwnError_data() {
    QTest::addColumn<bool>("textLostToReader");
    QTest::newRow("error text still there") << false;
    QTest::newRow("error text reset by a read") << true;
  }
  void failedWriteLogsItsOwnError() {
    QFETCH(bool, textLostToReader);
    kovsim::Device& device = Sim().plug(kovsim::DeviceConfig{});
    KOV::HidHandler handler;
    QCOMPARE(handler.sendCommand(Bytes(ResetRequest()), 64), 64);
    // Arranged after one good write, so that just the next one fails. The log capture starts later
    // still, which is why exactly one line is expected.
    device.failNextWrites(1, L"write failed \u00fc", textLostToReader);
    LogCapture log;
    QCOMPARE(handler.sendCommand(Bytes(ResetRequest()), 64), -1);
    const QStringList lines = log.lines();
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().contains(" E "));
    // The expected text is built from EIO and not from the device's "write failed" text, so both
    // rows must produce the same line.
    const QString expected = QStringLiteral("hid write failed: ") +
                             QString::fromStdString(std::generic_category().message(EIO));
    QVERIFY2(lines.first().endsWith(expected), qPrintable(lines.first()));
  }

  void disconnectAndReconnect() {
    kovsim::Device& device = Sim().plug(kovsim::DeviceConfig{});
    Reports reports;
    KOV::HidHandler handler;
    handler.setReadCallback(reports.callback());
    handler.disconnect();
    QCOMPARE(Sim().openHandles(), 0);
    // A send after disconnect() fails and does not reopen the device.
    QCOMPARE(handler.sendCommand(Bytes(ResetRequest()), 64), -1);
    handler.disconnect();  // twice is harmless
    QVERIFY(handler.connect());
    QCOMPARE(Sim().openHandles(), 1);
    kovsim::Report raw{};
    raw[0] = 3;
    raw[1] = 0xEF;
    device.queueRawReport(raw, kovsim::When::Now);
    // The callback was set before the disconnect and is not set again, so this also shows that it
    // survives a reconnect.
    QTRY_COMPARE(reports.list().size(), 1);
  }

  void destroyedWhileReading() {
    kovsim::Device& device = Sim().plug(kovsim::DeviceConfig{});
    const uint64_t reads = device.counters().hidReads;
    {
      KOV::HidHandler handler;
      // Waiting for a read beyond the count taken before construction ensures that the reading has
      // begun when the handler is destroyed at the end of this block.
      QTRY_VERIFY(device.counters().hidReads > reads);
    }
    QCOMPARE(Sim().openHandles(), 0);
  }
};

QTEST_GUILESS_MAIN(IdleHidTest)
#include "test_idle_hid.moc"
