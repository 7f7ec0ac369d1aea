/*
 * Exercises KOV::Serial against a Linux pseudo-terminal instead of real hardware. Bytes sent by
 * the port are read from the master side, and bytes written there come back through the
 * sendRevData signal and GetDatabuf(). The other tests cover the reopen timer: giving up on a
 * missing port, reopening after a retry request, and destruction while a reopen is pending.
 * Opening for a retry and receiving both depend on the event loop, so the tests wait with QTRY
 * macros or qWait.
 */
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <QTest>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>

#include "foundation/log/log_capture.h"
#include "modules/usbcdc/seria.h"

namespace {

// A pseudo-terminal: the test plays the device on the master side, KOV::Serial opens the slave.
class Pty {
 public:
  Pty() {
    char name[256] = {0};
    // On failure both descriptors stay -1 and the name stays empty, which ok() reports.
    if (openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
      name_ = QString::fromLocal8Bit(name);
      // Non-blocking, so that readAvailable() returns an empty array when nothing has arrived
      // instead of hanging the polling loop.
      fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return master_ >= 0 && !name_.isEmpty(); }
  QString slaveName() const { return name_; }
  void closeSlave() {
    ::close(slave_);
    // Keeps the destructor from closing the same descriptor number a second time.
    slave_ = -1;
  }
  bool write(const QByteArray& data) { return ::write(master_, data.constData(), data.size()) == data.size(); }
  QByteArray readAvailable() {
    char buf[512];
    const ssize_t n = ::read(master_, buf, sizeof(buf));
    return n > 0 ? QByteArray(buf, n) : QByteArray();
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  QString name_;
};

// Takes the first child timer found, so it relies on the reopen timer being that one.
QTimer* ReopenTimer(KOV::Serial& serial) { return serial.findChild<QTimer*>(); }

}  // namespace

class IdleSerialTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

  void opensAndExchanges() {
    Pty pty;
    QVERIFY(pty.ok());
    LogCapture log;
    KOV::Serial serial(pty.slaveName());
    // Closed after the port has opened the slave, so that the slave side always has an open
    // descriptor and the master sees no hang-up.
    pty.closeSlave();
    QVERIFY(serial.isOpen());
    QCOMPARE(serial.GetSerialNname(), pty.slaveName());
    QVERIFY(!ReopenTimer(serial)->isActive());
    QVERIFY(log.texts().contains("Open serial port succeed!"));

    QVERIFY(serial.SendData("hello", 5));
    QByteArray sent;
    // A read may return just part of the text, so the pieces are added up until five bytes are
    // there.
    QTRY_VERIFY((sent += pty.readAvailable()).size() >= 5);
    QCOMPARE(sent, QByteArray("hello"));

    QSignalSpy received(&serial, &KOV::Serial::sendRevData);
    QVERIFY(pty.write("first"));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(serial.GetDatabuf(), QByteArray("first"));
    QVERIFY(pty.write("2nd"));
    QTRY_COMPARE(received.count(), 2);
    // The buffer holds the latest chunk alone, not "first2nd". Waiting for the first signal before
    // the second write keeps the two chunks apart.
    QCOMPARE(serial.GetDatabuf(), QByteArray("2nd"));
  }

  void neverOpens() {
    QTemporaryDir dir;
    const QString name = dir.filePath("ttyMISSING");
    LogCapture log;
    KOV::Serial serial(name);
    QVERIFY(!serial.isOpen());
    QTimer* reopen = ReopenTimer(serial);
    QVERIFY(reopen->isActive());
    QTRY_VERIFY(!reopen->isActive());
    const QString failure = "Failed to open serial port: " + name + " Error:";
    QStringList failures = log.texts().filter(failure);
    // The capture began before construction, so the five failures include the constructor's own
    // attempt; after the fifth the timer is stopped.
    QCOMPARE(failures.size(), 5);
    QVERIFY(failures.first().size() > failure.size());  // the port's error text follows
    QVERIFY(!serial.isOpen());

    // Leaves the open failures out of the exact comparison below.
    log.mark();
    QVERIFY(!serial.SendData("x", 1));
    QCOMPARE(log.texts(), QStringList{"Failed to write the data to port"});
  }

  void retryReopens() {
    Pty pty;
    QVERIFY(pty.ok());
    KOV::Serial serial(pty.slaveName());
    QVERIFY(serial.isOpen());
    // Closes the port at once and reopens it later from the event loop. The test keeps its own
    // slave descriptor open, so the pseudo-terminal survives the gap.
    serial.ReTryOpenSeriaPort();
    QVERIFY(!serial.isOpen());
    QTRY_VERIFY(serial.isOpen());
    serial.CloseSerial();
    QVERIFY(!serial.isOpen());
    QVERIFY(!serial.SendData("x", 1));
  }

  void retryDroppedWithObject() {
    Pty pty;
    QVERIFY(pty.ok());
    auto serial = std::make_unique<KOV::Serial>(pty.slaveName());
    serial->ReTryOpenSeriaPort();
    serial.reset();
    QTest::qWait(150);  // the pending reopen must not touch the deleted object (ASan)
  }

  void deviceListKeepsEntries() {
    std::vector<QString> ports{"keep"};
    KOV::Serial::GetKOVDeviceList(ports);
    QVERIFY(!ports.empty());
    QCOMPARE(ports.front(), QString("keep"));
    // At most one entry may be added, and none has to be, so the test passes with or without a
    // device attached.
    QVERIFY(ports.size() <= 2);
  }
};

QTEST_GUILESS_MAIN(IdleSerialTest)
#include "test_idle_serial.moc"
