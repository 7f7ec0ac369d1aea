// Host id, cloud base addresses, crash annotations, analytics context, system language and
// the logging of cloud replies.
#include <QTest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <clocale>
#include <cstdlib>
#include <thread>

#include "foundation/log/log_capture.h"
#include "kov_build_config.h"
#include "settings/app_settings.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/system_linux.h"

using KOV::CloudHost;
using KOV::CloudHosts;
using KOV::Helper;

// Lets CloudHost travel through QVariant, which QTest::addColumn and QFETCH rely on. The macro has
// to stand outside any namespace.
Q_DECLARE_METATYPE(CloudHost)

namespace {

// The fixed 4 marks a random UUID and the [89ab] its variant. The anchors and lower-case digits
// also rule out braces and capitals.
const QRegularExpression kUuidV4(
    QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Builds the German locale once, in a folder of this test's own (the machine need not have it),
// and points the C library at that folder.
void BuildGermanLocale() {
  // Static, because the C library needs the compiled locale for as long as LOCPATH points here;
  // the folder is removed when the process ends.
  static QTemporaryDir folder;
  static bool ready = false;
  if (ready) return;
  QVERIFY(folder.isValid());
  QProcess localedef;
  // The -c option makes localedef write its output even when it has warnings about the source, so
  // warnings alone don't fail the build.
  localedef.start(QStringLiteral("localedef"), {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"),
                                                QStringLiteral("-f"), QStringLiteral("UTF-8"),
                                                folder.filePath(QStringLiteral("de_DE.UTF-8"))});
  QVERIFY2(localedef.waitForFinished(60000) && localedef.exitCode() == 0,
           "localedef could not build de_DE.UTF-8 (Debian package \"locales\")");
  ::setenv("LOCPATH", QFile::encodeName(folder.path()).constData(), 1);
  // Set only after a complete build, so a failed attempt is not taken for a finished one by a
  // later call.
  ready = true;
}

QString HostIdPath() { return KOV::PathHelper::AppDataLocation() + QStringLiteral("/event/hostid"); }

// A file that can't be opened reads as empty, so a comparison with an expected id also fails when
// the file was never written.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates missing parent folders first, which the fake etc and proc trees rely on. The checks
// inside return from this helper only, though a failure still marks the running test as failed.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Spells out the expected address for each host separately from the CloudHosts table, so the table
// is tested against the build configuration and not against itself. A new enumerator needs a case
// here, or it falls through to the empty string at the end.
QString BuiltIn(CloudHost host) {
  namespace B = KOV::BuildConfig;
  switch (host) {
    case CloudHost::SummaryTestCN: return B::kHostSummaryTestCN;
    case CloudHost::SummaryTestOther: return B::kHostSummaryTestOther;
    case CloudHost::SummaryPreRelease: return B::kHostSummaryPreRelease;
    case CloudHost::SummaryReleaseCN: return B::kHostSummaryReleaseCN;
    case CloudHost::SummaryReleaseUS: return B::kHostSummaryReleaseUS;
    case CloudHost::SummaryReleaseEU: return B::kHostSummaryReleaseEU;
    case CloudHost::ProductTest: return B::kHostProductTest;
    case CloudHost::ProductProd: return B::kHostProductProd;
    case CloudHost::OpenApiTest: return B::kHostOpenApiTest;
    case CloudHost::OpenApiPreRelease: return B::kHostOpenApiPreRelease;
    case CloudHost::OpenApiRelease: return B::kHostOpenApiRelease;
    case CloudHost::AccountWebTest: return B::kHostAccountWebTest;
    case CloudHost::AccountWebPreRelease: return B::kHostAccountWebPreRelease;
    case CloudHost::AccountWebRelease: return B::kHostAccountWebRelease;
    case CloudHost::Website: return B::kHostWebsite;
    case CloudHost::CrashCollector: return B::kHostCrashCollector;
  }
  return QString();
}

// Holds only while CrashCollector is the last enumerator and the values run from 0 without gaps;
// the loops cast each number below this count to a CloudHost.
constexpr int kHostCount = static_cast<int>(CloudHost::CrashCollector) + 1;

}  // namespace

// Covers functions that draw on process-wide state: the settings, the host table, the system
// locale, the file root, the memory size and the stored host id. init() puts all of these back to
// a neutral start before every row, so a case sets only what it is about. Release, with no region
// and developer output off, is that start.
class IdentityTest : public QObject {
  Q_OBJECT
 private:
  KOV::AppSettings* settings() { return KOV::AppSettings::Singleton(); }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    // Guards the removal on the next line: if the data folder were not below .qttest, the user's
    // real application data would be deleted.
    QVERIFY(KOV::PathHelper::AppDataLocation().startsWith(QDir::homePath() + QStringLiteral("/.qttest/")));
    QVERIFY(QDir(KOV::PathHelper::AppDataLocation()).removeRecursively());
  }

  void init() {
    QDir(KOV::PathHelper::AppDataLocation() + QStringLiteral("/event")).removeRecursively();
    // "event" may also be a plain file, left by hostIdUnwritableFolderKeepsOneId.
    // removeRecursively() handles folders only, so the file needs its own removal.
    QFile::remove(KOV::PathHelper::AppDataLocation() + QStringLiteral("/event"));
    // Forgets an id held in memory, such as the one kept when nothing could be stored; otherwise
    // it could pass into the next case.
    Helper::ResetHostIdForTest();
    CloudHosts::ResetForTest();
    // An empty optional ends the override, so the machine's own locale applies until a case sets
    // another.
    Helper::SetSystemLocaleForTest(std::nullopt);
    KOV::SystemToolLinux::SetFileRootForTest(QString());
    KOV::SystemToolLinux::SetTotalMemoryBytesForTest(std::nullopt);
    settings()->setCloudEnvironmentType(2);
    settings()->SetRegion(QString());
    settings()->setDevelopVisible(false);
  }

  // ---- Host id ----

  void hostId_data() {
    QTest::addColumn<QByteArray>("stored");  // null: no file
    QTest::addColumn<QString>("expected");   // empty: a new v4 UUID replaces the stored text
    // A null array means that no file is written, while the empty but non-null one in the next row
    // creates an empty file. The isNull() test in hostId keeps the two apart.
    QTest::newRow("no file") << QByteArray() << "";
    QTest::newRow("empty file") << QByteArray("") << "";
    QTest::newRow("blanks only") << QByteArray(" \r\n\t") << "";
    QTest::newRow("stored id") << QByteArray("1b4e28ba-2fa1-41d2-883f-0016d3cca427")
                               << "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    QTest::newRow("line end trimmed") << QByteArray("1b4e28ba-2fa1-41d2-883f-0016d3cca427\r\n")
                                      << "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    // A stored id need not be a UUID. Outer blanks are trimmed from the result, and any other
    // printable ASCII is taken as it is.
    QTest::newRow("any printable text is kept") << QByteArray("  my-host {x}\n") << "my-host {x}";
    // The literal is split because \x takes every hex digit that follows, so "def" would become
    // part of the escape.
    QTest::newRow("control character inside") << QByteArray("abc\x01" "def") << "";
    QTest::newRow("line end inside") << QByteArray("abc\ndef") << "";
    QTest::newRow("non-ASCII") << QByteArray("h\xc3\xa9llo") << "";
    QTest::newRow("DEL") << QByteArray("abc\x7f") << "";
  }
  void hostId() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    if (!stored.isNull()) WriteFile(HostIdPath(), stored);

    const QString id = Helper::GetHostUUID();
    if (expected.isEmpty()) {
      QVERIFY2(kUuidV4.match(id).hasMatch(), qPrintable(id));
      // Compares the whole file, so the id must be stored bare, exactly as returned.
      QCOMPARE(ReadFile(HostIdPath()), id.toLatin1());  // no line end, no braces
    } else {
      QCOMPARE(id, expected);
      // Trimming affects only the returned id: for "  my-host {x}\n" the blanks and the line end
      // stay in the file.
      QCOMPARE(ReadFile(HostIdPath()), stored);  // a usable id is never rewritten
    }
    QCOMPARE(Helper::GetHostUUID(), id);
  }

  void hostIdsDifferAcrossInstallations() {
    const QString first = Helper::GetHostUUID();
    // Removing the file stands for a new installation. The in-memory state is not reset, so a
    // fresh id here shows that a missing file outweighs the earlier answer.
    QVERIFY(QFile::remove(HostIdPath()));
    QVERIFY(Helper::GetHostUUID() != first);
  }

  void hostIdUnwritableFolderKeepsOneId() {
    // A plain file where the "event" folder should be: nothing can be stored.
    WriteFile(KOV::PathHelper::AppDataLocation() + QStringLiteral("/event"), "blocker");
    LogCapture log;
    log.mark();
    const QString id = Helper::GetHostUUID();
    QVERIFY(kUuidV4.match(id).hasMatch());
    QCOMPARE(Helper::GetHostUUID(), id);
    QCOMPARE(Helper::GetHostUUID(), id);
    // Three calls leave a single error line, so the failed write is reported once and the later
    // calls reuse the id from memory.
    QCOMPARE(log.texts(), QStringList{QStringLiteral("Write uuid failed.")});
    QVERIFY(log.lines().at(0).contains(QStringLiteral(" E helper_identity.cpp:")));
  }

  // Eight threads compete to create the id. Whichever comes first, all must return the same text
  // and the file must hold it; without locking, two threads could each generate their own.
  void hostIdConcurrentFirstCalls() {
    constexpr int kThreads = 8;
    QString ids[kThreads];
    std::vector<std::thread> threads;
    // Each thread writes only its own array slot, and the array is read after all the joins, so
    // the test itself needs no lock.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&ids, i] { ids[i] = Helper::GetHostUUID(); });
    for (std::thread& t : threads) t.join();
    for (const QString& id : ids) QCOMPARE(id, ids[0]);
    QCOMPARE(ReadFile(HostIdPath()), ids[0].toLatin1());
  }

  // ---- Cloud addresses ----

  void serverUrl_data() {
    QTest::addColumn<int>("environment");
    QTest::addColumn<QString>("region");
    QTest::addColumn<CloudHost>("host");
    QTest::newRow("test CN") << 0 << "CN" << CloudHost::SummaryTestCN;
    QTest::newRow("test US") << 0 << "US" << CloudHost::SummaryTestOther;
    QTest::newRow("test no region") << 0 << "" << CloudHost::SummaryTestOther;
    // The region is compared exactly: "cn" is not "CN" and is treated like any other region.
    QTest::newRow("test cn lower case") << 0 << "cn" << CloudHost::SummaryTestOther;
    // Pre-release has one host for all regions, so the region makes no difference in these rows.
    QTest::newRow("pre-release CN") << 1 << "CN" << CloudHost::SummaryPreRelease;
    QTest::newRow("pre-release US") << 1 << "US" << CloudHost::SummaryPreRelease;
    QTest::newRow("pre-release no region") << 1 << "" << CloudHost::SummaryPreRelease;
    QTest::newRow("release CN") << 2 << "CN" << CloudHost::SummaryReleaseCN;
    QTest::newRow("release US") << 2 << "US" << CloudHost::SummaryReleaseUS;
    // Release falls back to the EU host for anything but an exact "CN" or "US", including no
    // region, lower case and a trailing blank.
    QTest::newRow("release no region") << 2 << "" << CloudHost::SummaryReleaseEU;
    QTest::newRow("release EU") << 2 << "EU" << CloudHost::SummaryReleaseEU;
    QTest::newRow("release cn lower case") << 2 << "cn" << CloudHost::SummaryReleaseEU;
    QTest::newRow("release US with blank") << 2 << "US " << CloudHost::SummaryReleaseEU;
    // Environment numbers outside 0 to 2 behave like release, and the region still chooses the
    // host.
    QTest::newRow("unknown environment 7, CN") << 7 << "CN" << CloudHost::SummaryReleaseCN;
    QTest::newRow("unknown environment -1, US") << -1 << "US" << CloudHost::SummaryReleaseUS;
    QTest::newRow("unknown environment 3") << 3 << "" << CloudHost::SummaryReleaseEU;
  }
  void serverUrl() {
    QFETCH(int, environment);
    QFETCH(QString, region);
    QFETCH(CloudHost, host);
    settings()->setCloudEnvironmentType(environment);
    settings()->SetRegion(region);

    QCOMPARE(Helper::GetServerUrl(), BuiltIn(host) + QStringLiteral("/summary-service"));
    QCOMPARE(Helper::GetBindingAboutInfoUrl(), BuiltIn(host) + QStringLiteral("/summary-service/deviceBinding"));

    // Every logical host on its own loopback port: the chosen port names the chosen host.
    for (int h = 0; h < kHostCount; ++h) CloudHosts::SetLoopbackPortForTest(CloudHost(h), quint16(40000 + h));
    // The port is 40000 plus the enumerator's number, so value 3 would show as 40003. This also
    // catches a wrong choice between two hosts whose built-in addresses happen to be equal.
    QCOMPARE(Helper::GetServerUrl(),
             QStringLiteral("https://127.0.0.1:%1/summary-service").arg(40000 + static_cast<int>(host)));
  }

  void hostTableSeam() {
    for (int h = 0; h < kHostCount; ++h) {
      QCOMPARE(CloudHosts::Get(CloudHost(h)), BuiltIn(CloudHost(h)));
      QVERIFY(CloudHosts::Get(CloudHost(h)).startsWith(QStringLiteral("https://")));
    }
    CloudHosts::SetLoopbackPortForTest(CloudHost::CrashCollector, 4443);
    // Two kinds of override are active together: a loopback port and a complete address. The
    // checks below show that each touches only its own host and that the reset removes them.
    CloudHosts::SetForTest(CloudHost::ProductProd, QStringLiteral("https://localhost:1"));
    QCOMPARE(CloudHosts::Get(CloudHost::CrashCollector), QStringLiteral("https://127.0.0.1:4443"));
    QCOMPARE(CloudHosts::Get(CloudHost::ProductProd), QStringLiteral("https://localhost:1"));
    QCOMPARE(CloudHosts::Get(CloudHost::ProductTest), BuiltIn(CloudHost::ProductTest));
    CloudHosts::ResetForTest();
    QCOMPARE(CloudHosts::Get(CloudHost::CrashCollector), BuiltIn(CloudHost::CrashCollector));
  }

  // ---- Crash annotations and analytics context ----

  void annotations_data() {
    QTest::addColumn<int>("environment");
    QTest::addColumn<QString>("appId");
    QTest::addColumn<CloudHost>("uploadHost");
    QTest::newRow("test") << 0 << KOV::BuildConfig::kCrashAppIdTest << CloudHost::ProductTest;
    QTest::newRow("pre-release") << 1 << KOV::BuildConfig::kCrashAppIdRelease << CloudHost::ProductProd;
    QTest::newRow("release") << 2 << KOV::BuildConfig::kCrashAppIdTest << CloudHost::ProductTest;
    QTest::newRow("out of range") << 9 << KOV::BuildConfig::kCrashAppIdTest << CloudHost::ProductTest;
  }
  void annotations() {
    QFETCH(int, environment);
    QFETCH(QString, appId);
    QFETCH(CloudHost, uploadHost);
    settings()->setCloudEnvironmentType(environment);
    // Application language and system locale are deliberately different, so swapping
    // cor_app_locale and cor_sys_locale would be noticed.
    settings()->setCurLanguage(QStringLiteral("ja"));
    Helper::SetSystemLocaleForTest(QLocale(QLocale::German, QLocale::Germany));
    QTemporaryDir root;
    // The path is relative to a made-up root, so the result doesn't depend on the machine running
    // the test. NAME supplies the system's name and PRETTY_NAME its version text.
    WriteFile(root.filePath(QStringLiteral("etc/os-release")), "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian 12\"\n");
    WriteFile(root.filePath(QStringLiteral("proc/cpuinfo")), "model name\t: Intel(R) Xeon(R) Gold\n");
    KOV::SystemToolLinux::SetFileRootForTest(root.path());

    LogCapture log;
    log.mark();
    const std::map<std::string, std::string> a = Helper::GetAnnotations();
    // Asked for after the annotations were built, so the comparison also shows that they used the
    // lasting host id and not one of their own.
    const std::string id = Helper::GetHostUUID().toStdString();
    // value(0) gives an empty string if nothing was logged, so the case fails normally instead of
    // reading past the list.
    QCOMPARE(log.texts().value(0), QStringLiteral("account_id: ") + QString::fromStdString(id));

    const std::string product = std::string("Corvane Zorva Controller ") + KOV::BuildConfig::kAppVersion;
    const std::map<std::string, std::string> expected = {
        {"cor_app_version", product},
        {"cor_build_number", KOV::BuildConfig::kAppBuild},
        {"cor_production", product},
        {"cor_app_version_short", KOV::BuildConfig::kAppVersion},
        {"cor_app_version_internal", "0"},
        {"cor_app_channel", KOV::BuildConfig::kChannel},
        {"cor_app_traffic", KOV::BuildConfig::kTrafficTag},
        {"app_id", appId.toStdString()},
        {"cor_uuid", id},
        {"user_unique_id", id},
        {"cor_cpu", "Intel(R) Xeon(R) Gold"},
        {"cor_process_name", "main_process"},
        {"cor_app_locale", "ja"},
        {"cor_sys_locale", "German"},
        {"cor_os_version", "Debian 12"},
        {"cor_os", "Debian GNU/Linux"},
        {"oss_request_upload_url", BuiltIn(uploadHost).toStdString() + "/app/service/common/info"},
        {"cor_enable_oss", "true"},
        {"upload_oss_retry_times", "5"},
        {"enable_crash_event_origin", "1"},
    };
    for (const auto& [key, value] : expected) {
      // Checks for the key first, because std::map::at() throws on a missing one; the message then
      // names the key.
      QVERIFY2(a.count(key) == 1, key.c_str());
      QCOMPARE(QString::fromStdString(a.at(key)), QString::fromStdString(value));
    }
    // The loop proves that each expected entry is there; the equal size proves that there are no
    // others.
    QCOMPARE(a.size(), expected.size());
    // Fixed text, unlike the values above taken from the build configuration: a new version or
    // build number has to be changed in these two lines as well.
    QCOMPARE(product, std::string("Corvane Zorva Controller 1.1.0"));
    QCOMPARE(std::string(KOV::BuildConfig::kAppBuild), std::string("7"));
  }

  void systemContext_data() {
    QTest::addColumn<qulonglong>("memoryBytes");
    QTest::addColumn<QString>("ram");
    QTest::addColumn<QByteArray>("numericLocale");
    const qulonglong mib = 1024 * 1024;
    // Whole MiB are divided by 1000, rounded to two decimals and printed with six: 8192 gives
    // 8.192, then 8.19, then "8.190000".
    QTest::newRow("8 GiB") << 8192 * mib << "8.190000" << QByteArray("C");
    QTest::newRow("16 GiB") << 16384 * mib << "16.380000" << QByteArray("C");
    // 1995 MiB is 1.995, which rounds up to 2.00, while 1994 MiB in the next row is 1.994 and
    // rounds down to 1.99.
    QTest::newRow("rounds at 5") << 1995 * mib << "2.000000" << QByteArray("C");
    QTest::newRow("just below") << 1994 * mib << "1.990000" << QByteArray("C");
    QTest::newRow("fraction of a MiB dropped") << (1000 * mib + mib / 2) << "1.000000" << QByteArray("C");
    QTest::newRow("unknown") << qulonglong(0) << "0.000000" << QByteArray("C");
    // Its decimal separator is a comma.
    QTest::newRow("decimal-comma locale") << 8192 * mib << "8.190000" << QByteArray("de_DE.UTF-8");
  }
  void systemContext() {
    QFETCH(qulonglong, memoryBytes);
    QFETCH(QString, ram);
    QFETCH(QByteArray, numericLocale);
    // Has to run before setlocale(), since it sets LOCPATH, where the C library looks for the
    // locale.
    if (numericLocale != "C") BuildGermanLocale();
    QVERIFY2(setlocale(LC_NUMERIC, numericLocale.constData()) != nullptr, numericLocale.constData());
    // Proves that the comma is really in force; with a point the row would pass without testing
    // anything.
    if (numericLocale != "C") QCOMPARE(QByteArray(localeconv()->decimal_point), QByteArray(","));
    // LC_NUMERIC belongs to the whole process, so the guard restores it even when a check below
    // leaves the test early.
    auto restore = qScopeGuard([] { setlocale(LC_NUMERIC, "C"); });
    KOV::SystemToolLinux::SetTotalMemoryBytesForTest(memoryBytes);
    QTemporaryDir root;
    // NAME stands without quotes here and with them in annotations(), so both forms of os-release
    // have to be read.
    WriteFile(root.filePath(QStringLiteral("etc/os-release")), "NAME=Fedora\nPRETTY_NAME=\"Fedora 39\"\n");
    WriteFile(root.filePath(QStringLiteral("proc/cpuinfo")), "model name : AMD Ryzen\n");
    KOV::SystemToolLinux::SetFileRootForTest(root.path());
    settings()->setCurLanguage(QStringLiteral("English"));
    // sys_locale is expected to be the bare language name "Chinese", without a trace of Taiwan.
    Helper::SetSystemLocaleForTest(QLocale(QLocale::Chinese, QLocale::Taiwan));

    // The map is filled in place: the old "uuid" has to be overwritten, while "caller", a key the
    // function doesn't set, has to survive.
    std::map<std::string, std::string> context = {{"uuid", "old"}, {"caller", "kept"}};
    Helper::GetSystemContext(context);
    const std::string id = Helper::GetHostUUID().toStdString();
    const std::string product = std::string("Corvane Zorva Controller ") + KOV::BuildConfig::kAppVersion;
    const std::map<std::string, std::string> expected = {
        {"app_version", product}, {"cor_app_version", product}, {"build_number", KOV::BuildConfig::kAppBuild},
        {"production", product},  {"uuid", id},                 {"cpu", "AMD Ryzen"},
        {"gpu", ""},              {"driver", ""},               {"ram", ram.toStdString()},
        {"app_locale", "English"}, {"sys_locale", "Chinese"},   {"os_version", "Fedora 39"},
        {"os", "Fedora"},         {"cor_os_version", "Fedora 39"}, {"caller", "kept"},
    };
    // 15 entries: 14 from the function and the caller's own. gpu and driver count too, because
    // they are present with empty values.
    QCOMPARE(context.size(), expected.size());
    for (const auto& [key, value] : expected) {
      QVERIFY2(context.count(key) == 1, key.c_str());
      QCOMPARE(QString::fromStdString(context.at(key)), QString::fromStdString(value));
    }
  }

  // ---- System locale ----

  void systemLanguage_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("chatLink");
    // Only Chinese with the territory China counts as Simplified; the other Chinese rows,
    // Singapore among them, give Traditional.
    QTest::newRow("Chinese (China)") << QLocale(QLocale::Chinese, QLocale::China) << "Chinese-Simplified" << false;
    QTest::newRow("Chinese (Taiwan)") << QLocale(QLocale::Chinese, QLocale::Taiwan) << "Chinese-Traditional" << true;
    QTest::newRow("Chinese (Singapore)") << QLocale(QLocale::Chinese, QLocale::Singapore) << "Chinese-Traditional"
                                         << true;
    QTest::newRow("Chinese (Hong Kong)") << QLocale(QLocale::Chinese, QLocale::HongKong) << "Chinese-Traditional"
                                         << true;
    QTest::newRow("French (Canada)") << QLocale(QLocale::French, QLocale::Canada) << "fr" << true;
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "de" << true;
    QTest::newRow("Italian") << QLocale(QLocale::Italian, QLocale::Italy) << "it" << true;
    QTest::newRow("Japanese") << QLocale(QLocale::Japanese, QLocale::Japan) << "ja" << true;
    QTest::newRow("Korean") << QLocale(QLocale::Korean, QLocale::SouthKorea) << "ko" << true;
    QTest::newRow("Portuguese (Brazil)") << QLocale(QLocale::Portuguese, QLocale::Brazil) << "pt" << true;
    QTest::newRow("Russian") << QLocale(QLocale::Russian, QLocale::Russia) << "ru" << true;
    QTest::newRow("Spanish (Mexico)") << QLocale(QLocale::Spanish, QLocale::Mexico) << "es" << true;
    QTest::newRow("English (US)") << QLocale(QLocale::English, QLocale::UnitedStates) << "English" << true;
    // A system language that isn't recognised falls back to English and does not lose the chat
    // link.
    QTest::newRow("Dutch") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "English" << true;
    // Separates the two rules: the language name follows the language, here unrecognised and so
    // English, while the chat link follows the territory and is left out for China.
    QTest::newRow("Tibetan (China)") << QLocale(QLocale::Tibetan, QLocale::China) << "English" << false;
  }
  void systemLanguage() {
    QFETCH(QLocale, locale);
    QFETCH(QString, language);
    QFETCH(bool, chatLink);
    Helper::SetSystemLocaleForTest(locale);
    QCOMPARE(Helper::GetSystemLanguage(), language);
    QCOMPARE(Helper::GetUrlBySystemRegion(), chatLink ? QString(KOV::BuildConfig::kChatLink) : QString());
  }

  // ---- Reply logging ----

  void logRequestId_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("developer");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("top-level requestId") << QByteArray("{\"code\":0,\"requestId\":\"r-1\"}") << "A" << false
                                         << QStringList{"A response requestId: r-1"};
    QTest::newRow("lower-case requestid") << QByteArray("{\"requestid\":\"r-2\"}") << "A" << false
                                          << QStringList{"A response requestId: r-2"};
    // data is searched only when the top level has no id of its own.
    QTest::newRow("inside data") << QByteArray("{\"data\":{\"requestid\":\"r-3\"}}") << "A" << false
                                 << QStringList{"A response requestId: r-3"};
    // A top-level key that is present but empty ends the search, so r-4 is not used.
    QTest::newRow("empty top-level id hides data's")
        << QByteArray("{\"requestId\":\"\",\"data\":{\"requestId\":\"r-4\"}}") << "A" << false
        << QStringList{"A response: requestId not found in response"};
    // Only a JSON string counts as an id; the number 7 is not converted.
    QTest::newRow("numeric id is no text") << QByteArray("{\"requestId\":7}") << "A" << false
                                           << QStringList{"A response: requestId not found in response"};
    QTest::newRow("developer: empty reply") << QByteArray("{}") << "A" << true
                                            << QStringList{"A response: requestId not found in response",
                                                           "A response - result: (empty)"};
    // The expected keys are in alphabetical order because QJsonObject keeps them sorted, whatever
    // their order in the reply.
    QTest::newRow("developer: bind reply masked")
        << QByteArray("{\"code\":0,\"requestId\":\"r\",\"data\":{\"bindKey\":\"SECRETKEY0123456\",\"deviceToken\":\"SECRETDT\"}}")
        << "BindDevToCloud" << true
        << QStringList{"BindDevToCloud response requestId: r",
                       "BindDevToCloud response - result: {\"code\":0,\"data\":{\"bindKey\":\"***\",\"deviceToken\":\"***\"},\"requestId\":\"r\"}"};
    // Masking goes through arrays and nested objects, and replaces a whole value of any type: the
    // object under bindKey becomes "***" without a look at its contents.
    QTest::newRow("developer: masked at any depth")
        << QByteArray("{\"l\":[{\"deviceToken\":\"SECRETDT\"},{\"a\":{\"bindKey\":{\"k\":\"SECRETKEY0123456\"}}}],\"x\":\"y\"}")
        << "GetBindingKeyFormCloud" << true
        << QStringList{"GetBindingKeyFormCloud response: requestId not found in response",
                       "GetBindingKeyFormCloud response - result: {\"l\":[{\"deviceToken\":\"***\"},{\"a\":{\"bindKey\":\"***\"}}],\"x\":\"y\"}"};
    // For this tag data is itself the token, with no key name to recognise it by, so the tag
    // decides that all of data is masked.
    QTest::newRow("developer: unbind token masked")
        << QByteArray("{\"code\":0,\"data\":\"SECRETUT\",\"requestId\":\"u\"}") << "GetUnBindDeviceToken" << true
        << QStringList{"GetUnBindDeviceToken response requestId: u",
                       "GetUnBindDeviceToken response - result: {\"code\":0,\"data\":\"***\",\"requestId\":\"u\"}"};
    QTest::newRow("developer: other tags keep data")
        << QByteArray("{\"code\":0,\"data\":\"https://x/m\"}") << "GetMembership" << true
        << QStringList{"GetMembership response: requestId not found in response",
                       "GetMembership response - result: {\"code\":0,\"data\":\"https://x/m\"}"};
    // With developer output off the body is not logged at all, not even in masked form.
    QTest::newRow("no developer: nothing but the id")
        << QByteArray("{\"data\":{\"bindKey\":\"SECRETKEY0123456\"},\"requestId\":\"q\"}") << "BindDevToCloud" << false
        << QStringList{"BindDevToCloud response requestId: q"};
  }
  void logRequestId() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, tag);
    QFETCH(bool, developer);
    QFETCH(QStringList, expected);
    settings()->setDevelopVisible(developer);
    const QJsonObject object = QJsonDocument::fromJson(reply).object();
    LogCapture log;
    log.mark();
    Helper::LogRequestId(object, tag);
    QCOMPARE(log.texts(), expected);
    // Checks each row apart from its expected texts, so a slip in the table can't let one of these
    // values through. The prefixes also find a value that was only cut short.
    for (const char* secret : {"SECRETKEY", "SECRETDT", "SECRETUT"}) QVERIFY(!log.contains(secret));
  }

  void errorCodeInfo_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("info");
    QTest::newRow("125001003") << 125001003 << "No binding record found for user.";
    QTest::newRow("125001004") << 125001004 << "system busy.";
    QTest::newRow("125005001") << 125005001 << "Token invalidation or expiration.";
    QTest::newRow("125006001") << 125006001 << "The user has not bound the device.";
    QTest::newRow("125006002") << 125006002 << "The device has been bound.";
    QTest::newRow("125006003") << 125006003 << "The user has no binding relationship with this device.";
    QTest::newRow("125006004") << 125006004 << "The number of user bindings has reached the maximum limit.";
    QTest::newRow("125006005") << 125006005 << "No binding record found for user.";
    // An unknown code still gives the full frame with its number; only the info text is empty.
    QTest::newRow("42") << 42 << "";
    QTest::newRow("-1") << -1 << "";
  }
  void errorCodeInfo() {
    QFETCH(int, code);
    QFETCH(QString, info);
    // The blank at the start and the two blanks before "Error info" belong to the result: code 42
    // gives " Error code: 42  Error info: ".
    QCOMPARE(QString::fromStdString(Helper::LogErrorCodeInfo(code)),
             QStringLiteral(" Error code: %1  Error info: %2").arg(code).arg(info));
  }
};

QTEST_GUILESS_MAIN(IdentityTest)
#include "test_identity.moc"
