// Platform facts read over a fake file root.
#include <QTest>

#include "foundation/log/log_capture.h"
#include "utilities/platform/system_linux.h"

using KOV::PlatformDataCollector;
using KOV::SystemToolLinux;

// Each row of facts() builds a small file tree in a temporary folder, points SystemToolLinux at it
// and compares what PlatformDataCollector returns. The file root and the memory size are static
// overrides shared by the whole process, so cleanup() must reset them before the next test runs.
class PlatformTest : public QObject {
  Q_OBJECT
 private:
  // Creates the parent folders as needed. QVERIFY returns only from the function it stands in, so
  // a failure here marks the test as failed while the calling test still runs on.
  static void Put(const QString& root, const QString& path, const QByteArray& content) {
    // QByteArray() is null and leaves the file out, while QByteArray("") is empty but not null and
    // creates a file of zero bytes. The rows rely on this difference.
    if (content.isNull()) return;  // null: the file does not exist
    QVERIFY(QDir().mkpath(QFileInfo(root + path).absolutePath()));
    QFile file(root + path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // Computed at run time because the product name depends on the machine that runs the test.
  static QString ProductFallback() {
    const QString pretty = QSysInfo::prettyProductName().trimmed();
    return pretty.isEmpty() ? QStringLiteral("Unknown") : pretty;
  }

 private slots:
  // Qt Test calls this after every test function and every data row, also after a failed one, so
  // no override leaks into the next row.
  void cleanup() {
    SystemToolLinux::SetFileRootForTest(QString());
    SystemToolLinux::SetTotalMemoryBytesForTest(std::nullopt);
  }

  void facts_data() {
    QTest::addColumn<QByteArray>("osRelease");     // /etc/os-release
    QTest::addColumn<QByteArray>("libOsRelease");  // /usr/lib/os-release
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QByteArray>("productName");
    QTest::addColumn<QString>("osName");
    QTest::addColumn<QString>("osVersion");  // "*" = the toolkit's product name, else "Unknown"
    QTest::addColumn<QString>("cpuModel");
    QTest::addColumn<QString>("cpuName");
    QTest::addColumn<QString>("deviceModel");

    // VERSION_ID is present, yet the expected version is the whole PRETTY_NAME.
    const QByteArray debian =
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n";
    // The blanks around the first model name must be trimmed, and the second processor block shows
    // that the first match wins.
    const QByteArray intel =
        "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t:   Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz  \n"
        "\nprocessor\t: 1\nmodel name\t: Second CPU\n";
    // The CPU name is the model up to its first blank: "Intel(R) Core(TM) i7-8650U ..." gives
    // "Intel(R)".
    QTest::newRow("Debian laptop") << debian << QByteArray() << intel << QByteArray("  ThinkPad T480s \n")
                                   << "Debian GNU/Linux" << "Debian GNU/Linux 12 (bookworm)"
                                   << "Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz" << "Intel(R)" << "ThinkPad T480s";
    QTest::newRow("nothing readable") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << "Linux"
                                      << "*" << "Unknown" << "Unknown" << "unknown";
    // The product name file holds just a newline, which trims to nothing and must count as
    // unknown.
    QTest::newRow("empty files") << QByteArray("") << QByteArray("") << QByteArray("") << QByteArray("\n")
                                 << "Linux" << "*" << "Unknown" << "Unknown" << "unknown";
    // /etc/os-release does not exist here, so the values have to come from /usr/lib/os-release.
    QTest::newRow("fallback os-release, single quotes, comments")
        << QByteArray() << QByteArray("# comment\nNAME='Fedora Linux'\nPRETTY_NAME='Fedora Linux 39'\n")
        << QByteArray("model name : AMD Ryzen 7\n") << QByteArray() << "Fedora Linux" << "Fedora Linux 39"
        << "AMD Ryzen 7" << "AMD" << "unknown";
    QTest::newRow("unquoted values and escapes")
        << QByteArray("NAME=Arch\nPRETTY_NAME=\"Say \\\"hi\\\" \\\\ now\"\n") << QByteArray()
        << QByteArray("processor : 0\nHardware : BCM2835\n") << QByteArray("Raspberry Pi 4")
        << "Arch" << "Say \"hi\" \\ now" << "Unknown" << "Unknown" << "Raspberry Pi 4";
    // MYNAME ends in a real key, and PRETTY_NAME_X and "model names" begin with one, so a suffix
    // or prefix match would fail this row.
    QTest::newRow("keys must match whole") << QByteArray("MYNAME=x\nPRETTY_NAME_X=y\n") << QByteArray()
                                           << QByteArray("model names: z\n") << QByteArray() << "Linux" << "*"
                                           << "Unknown" << "Unknown" << "unknown";
    // With no blank to cut at, model and name are the same word.
    QTest::newRow("single-word model") << debian << QByteArray() << QByteArray("model name\t: Apple\n")
                                       << QByteArray() << "Debian GNU/Linux" << "Debian GNU/Linux 12 (bookworm)"
                                       << "Apple" << "Apple" << "unknown";
  }
  void facts() {
    QFETCH(QByteArray, osRelease);
    QFETCH(QByteArray, libOsRelease);
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QByteArray, productName);
    QFETCH(QString, osName);
    QFETCH(QString, osVersion);
    QFETCH(QString, cpuModel);
    QFETCH(QString, cpuName);
    QFETCH(QString, deviceModel);
    // Must outlive the reads below, because its destructor deletes the tree.
    QTemporaryDir root;
    Put(root.path(), QStringLiteral("/etc/os-release"), osRelease);
    Put(root.path(), QStringLiteral("/usr/lib/os-release"), libOsRelease);
    Put(root.path(), QStringLiteral("/proc/cpuinfo"), cpuinfo);
    Put(root.path(), QStringLiteral("/sys/class/dmi/id/product_name"), productName);
    SystemToolLinux::SetFileRootForTest(root.path());

    if (osVersion == QLatin1String("*")) osVersion = ProductFallback();
    QCOMPARE(QString::fromStdString(PlatformDataCollector::getOSName()), osName);
    QCOMPARE(QString::fromStdString(PlatformDataCollector::getOSVersion()), osVersion);
    QCOMPARE(QString::fromStdString(PlatformDataCollector::getCPUModel()), cpuModel);
    QCOMPARE(QString::fromStdString(PlatformDataCollector::getCPUName()), cpuName);
    QCOMPARE(QString::fromStdString(PlatformDataCollector::getDeviceModel()), deviceModel);
    // These three are empty in every row, whatever the files hold.
    QCOMPARE(PlatformDataCollector::getSimpleOSVer(), std::string());
    QCOMPARE(PlatformDataCollector::getGPUDriverVersion(), std::string());
    QVERIFY(PlatformDataCollector::getGraphicsCards().empty());
  }

  void memory_data() {
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<float>("mib");
    // Bytes are divided by 1048576: 8589934592 gives 8192, and 524288 gives 0.5.
    QTest::newRow("8 GiB") << qulonglong(8589934592ULL) << 8192.0f;
    QTest::newRow("half MiB") << qulonglong(512 * 1024) << 0.5f;
    QTest::newRow("none") << qulonglong(0) << 0.0f;
  }
  void memory() {
    QFETCH(qulonglong, bytes);
    QFETCH(float, mib);
    // A zero counts as a set value, unlike the std::nullopt that cleanup() passes, so the "none"
    // row expects 0 and not the machine's memory.
    SystemToolLinux::SetTotalMemoryBytesForTest(bytes);
    QCOMPARE(PlatformDataCollector::getPhysicalMemory(), mib);
  }

  void realMemoryIsPlausible() {
    // The kernel's own value: at least 64 MiB on any machine that runs these tests.
    QVERIFY(PlatformDataCollector::getPhysicalMemory() > 64.0f);
  }

  void logAll() {
    QTemporaryDir root;
    Put(root.path(), QStringLiteral("/etc/os-release"), "PRETTY_NAME=\"Debian 12\"\n");
    Put(root.path(), QStringLiteral("/proc/cpuinfo"), "model name : Intel Xeon\n");
    Put(root.path(), QStringLiteral("/sys/class/dmi/id/product_name"), "Box\n");
    SystemToolLinux::SetFileRootForTest(root.path());
    SystemToolLinux::SetTotalMemoryBytesForTest(8589934592ULL);
    LogCapture log;
    log.mark();
    SystemToolLinux().logAll();
    // Comparing the whole list pins the order and rules out extra lines. "CPU" carries the first
    // word of the model, and the memory is printed without decimals.
    QCOMPARE(log.texts(), (QStringList{"OS version: Debian 12", "CPU: Intel", "CPU model: Intel Xeon",
                                       "Physical memory: 8192", "Device model: Box"}));
  }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
