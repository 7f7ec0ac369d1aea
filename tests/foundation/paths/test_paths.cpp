// Application paths: the two roots, every named location, the cache folders and unique names.
#include <QTest>
#include <QStandardPaths>

#include <functional>

#include "foundation/log/log_capture.h"
#include "utilities/helper/path_helper.h"

using KOV::PathHelper;

// Compares the paths from PathHelper with paths built here from two roots: the application data
// folder and the parent of the executable's folder. The data folder is deleted before each test,
// which lets the tests tell functions that just name a location from those that create a folder,
// and a first call from a repeated one. Log lines are compared as well, since the two cache
// functions differ in what they report.
class PathsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // The organization and application names form the end of the data path, so they are set before
    // data_ is read.
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    data_ = PathHelper::AppDataLocation();
    // init deletes this folder with all its content, so the run stops here if the path is not
    // below the Qt test location.
    QVERIFY(data_.startsWith(QDir::homePath() + QStringLiteral("/.qttest/")));
    QVERIFY(data_.endsWith(QStringLiteral("/Corvane/Corvane Zorva Controller")));
    // cleanPath resolves the "..", so the root is a plain path that can be compared as text with
    // what the functions return.
    resources_ = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/.."));
  }

  void init() { QDir(data_).removeRecursively(); }

  void locations_data() {
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("AppDataLocation") << "AppDataLocation" << "data" << "";
    QTest::newRow("GetExeDir") << "GetExeDir" << "resources" << "/bin";
    QTest::newRow("GetKovSettingsFileDir") << "GetKovSettingsFileDir" << "resources" << "/kov_system_setting";
    QTest::newRow("GetTranslationFileDir") << "GetTranslationFileDir" << "resources" << "/translations";
    // The expected path ends with a slash, unlike the other folders in this table; code that
    // appends a file name to it must not add another one.
    QTest::newRow("GetCorTranslationFileDir") << "GetCorTranslationFileDir" << "data" << "/translations/";
    QTest::newRow("InitSettingFilePath") << "InitSettingFilePath" << "data" << "/startup.ini";
    QTest::newRow("LocalDownloadPath") << "LocalDownloadPath" << "data" << "/download";
    QTest::newRow("LocalDownloadFirmwarePath") << "LocalDownloadFirmwarePath" << "data" << "/download/firmware";
    QTest::newRow("LocalDownloadModelPath") << "LocalDownloadModelPath" << "data" << "/download/model";
    QTest::newRow("LocalDownloadClientPath") << "LocalDownloadClientPath" << "data" << "/download/client";
    QTest::newRow("ScreenShotPath") << "ScreenShotPath" << "data" << "/screen";
    QTest::newRow("CroppedScreenPath") << "CroppedScreenPath" << "data" << "/screen/cropped_screen.jpg";
  }
  void locations() {
    QFETCH(QString, function);
    QFETCH(QString, root);
    QFETCH(QString, suffix);
    // Maps the name in the data row to the function to call. A new row needs an entry here as
    // well; the check below turns a forgotten one into a test failure, where calling the empty
    // std::function would throw.
    static const QHash<QString, std::function<QString()>> functions = {
        {"AppDataLocation", &PathHelper::AppDataLocation},
        {"GetExeDir", &PathHelper::GetExeDir},
        {"GetKovSettingsFileDir", &PathHelper::GetKovSettingsFileDir},
        {"GetTranslationFileDir", &PathHelper::GetTranslationFileDir},
        {"GetCorTranslationFileDir", &PathHelper::GetCorTranslationFileDir},
        {"InitSettingFilePath", &PathHelper::InitSettingFilePath},
        {"LocalDownloadPath", &PathHelper::LocalDownloadPath},
        {"LocalDownloadFirmwarePath", &PathHelper::LocalDownloadFirmwarePath},
        {"LocalDownloadModelPath", &PathHelper::LocalDownloadModelPath},
        {"LocalDownloadClientPath", &PathHelper::LocalDownloadClientPath},
        {"ScreenShotPath", &PathHelper::ScreenShotPath},
        {"CroppedScreenPath", &PathHelper::CroppedScreenPath},
    };
    QVERIFY(functions.contains(function));
    // For example, "LocalDownloadPath" with root "data" and suffix "/download" must give data_
    // followed by "/download". Any root text other than "data" selects the resources folder.
    const QString expected = (root == QLatin1String("data") ? data_ : resources_) + suffix;
    QCOMPARE(functions.value(function)(), expected);
    // Naming a location never creates anything.
    QVERIFY(!QFileInfo::exists(data_));
  }

  void screenShotCacheCreatedWithParents() {
    LogCapture log;
    log.mark();
    const QString path = PathHelper::GetScreenShotCacheDir();
    QCOMPARE(path, data_ + QStringLiteral("/cache/shot_cache"));
    QVERIFY(QFileInfo(path).isDir());
    QCOMPARE(log.texts(), (QStringList{
                              QStringLiteral("[Screenshot] cache dir: ") + path + QStringLiteral(" exists: 0"),
                              QStringLiteral("[Screenshot] created dir ") + path,
                              QStringLiteral("[Screenshot] cache dir writable: 1 exists after check: 1"),
                          }));

    // On the second call the folder is there: the first line says exists: 1 and the line about
    // creating it is missing. The new mark keeps the three lines of the first call out of the
    // comparison.
    log.mark();
    QCOMPARE(PathHelper::GetScreenShotCacheDir(), path);
    QCOMPARE(log.texts(), (QStringList{
                              QStringLiteral("[Screenshot] cache dir: ") + path + QStringLiteral(" exists: 1"),
                              QStringLiteral("[Screenshot] cache dir writable: 1 exists after check: 1"),
                          }));
  }

  void screenShotCacheBlocked() {
    // A plain file where the cache folder should be: the path still comes back, with a warning.
    QVERIFY(QDir().mkpath(data_));
    QFile blocker(data_ + QStringLiteral("/cache"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogCapture log;
    log.mark();
    const QString path = PathHelper::GetScreenShotCacheDir();
    QCOMPARE(path, data_ + QStringLiteral("/cache/shot_cache"));
    // Index 1 is the line after the "cache dir" line, where a successful call logs the creation.
    // lines() is used because the level and source file are not part of texts().
    QVERIFY(log.lines().at(1).contains(QStringLiteral(" W path_helper.cpp:")));
    QCOMPARE(log.texts().at(1), QStringLiteral("[Screenshot] failed to create dir ") + path);
    QCOMPARE(log.texts().at(2), QStringLiteral("[Screenshot] cache dir writable: 0 exists after check: 0"));
  }

  void trackingCacheCreatedWithParents() {
    LogCapture log;
    log.mark();
    // Not even the parent folder exists yet, so the call has to make both levels. Unlike the
    // screenshot cache, it logs nothing, neither on creation nor on the repeated call.
    QVERIFY(!QFileInfo::exists(data_ + QStringLiteral("/cache")));
    const QString path = PathHelper::GetTrackingDataCacheDir();
    QCOMPARE(path, data_ + QStringLiteral("/cache/tracking_cache"));
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(log.lines().isEmpty());

    log.mark();
    QCOMPARE(PathHelper::GetTrackingDataCacheDir(), path);
    QVERIFY(log.lines().isEmpty());
  }

  void uniqueFileName_data() {
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("extension");
    QTest::newRow("screenshot") << "screenshot" << "jpg";
    QTest::newRow("prefix with blanks") << "my shot" << "png";
  }
  // The name is prefix, date and time, process id and a random part, joined by underscores, then
  // the extension. The time is captured and must lie between the two clock readings around the
  // call.
  void uniqueFileName() {
    QFETCH(QString, prefix);
    QFETCH(QString, extension);
    const QDateTime before = QDateTime::currentDateTime();
    const QString name = PathHelper::generateUniqueFileName(prefix, extension);
    const QDateTime after = QDateTime::currentDateTime();
    // The time stamp is 8 digits, an underscore and 9 digits, the last 3 being milliseconds.
    // Prefix and extension are escaped so that their characters are matched literally; the blank
    // in "my shot" must appear unchanged in the name.
    const QRegularExpression re(QStringLiteral("^%1_(\\d{8}_\\d{9})_%2_(\\d{4})\\.%3$")
                                    .arg(QRegularExpression::escape(prefix))
                                    .arg(QCoreApplication::applicationPid())
                                    .arg(QRegularExpression::escape(extension)));
    const QRegularExpressionMatch m = re.match(name);
    QVERIFY2(m.hasMatch(), qPrintable(name));
    const QDateTime stamp = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_hhmmsszzz"));
    QVERIFY(stamp.isValid());
    QVERIFY(stamp >= before.addMSecs(-1) && stamp <= after);
    QVERIFY(!QFileInfo::exists(data_));
  }

  void uniqueFileNameRandomPartVaries() {
    QSet<QString> randoms;
    // The last piece after an underscore is the four digits with the extension, such as "0042.b".
    // Repeats among 50 draws from at most 10000 values are possible, so the check asks for more
    // than one distinct value, not for 50.
    for (int i = 0; i < 50; ++i) randoms.insert(PathHelper::generateUniqueFileName("a", "b").section('_', -1));
    QVERIFY(randoms.size() > 1);
  }

 private:
  // Set once in initTestCase and used by init as the folder to delete, so it must not be changed
  // by a test.
  QString data_;
  QString resources_;
};

// No GUI is needed, but a QCoreApplication is: the executable's folder is asked for through it.
QTEST_GUILESS_MAIN(PathsTest)
#include "test_paths.moc"
