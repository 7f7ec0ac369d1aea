/*
 * Checks the AppLog functions from two sides: the calls that an installed hook sees, and the lines
 * that end up in the event file. Test state is global, so init resets it before each test function
 * and data row, and cleanup takes the overrides back. The tests that set a folder use their own
 * one below a shared temporary directory, which keeps their files apart.
 */
#include <QTest>

#include <string>
#include <vector>

#include "modules/analysis/applog/applog.h"
#include "modules/analysis/applog/applog_test_hook.h"

namespace {

// A file that cannot be opened gives an empty list. Skipping empty parts also drops the piece
// after the final newline.
QStringList ReadLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

}  // namespace

class AppLogTest : public QObject {
  Q_OBJECT
 private:
  QTemporaryDir root_;
  QString EventFile(const QString& dir) const {
    return dir + "/" + QString::fromStdString(applog::EventFileNameForTest());
  }
  QString RotatedFile(const QString& dir) const {
    return dir + "/" + QString::fromStdString(applog::RotatedFileNameForTest());
  }

 private slots:
  void init() {
    applog::ResetForTest();
    applog::SetFileLogForTest(1);
  }
  void cleanup() {
    // The hooks hold a reference to a vector local to the test function, so none may stay
    // installed once that function has returned.
    applog::SetCallHookForTest({});
    applog::SetFileLogForTest(-1);
    applog::SetRotateLimitForTest(0);
  }

  void hookSeesEveryCallWithItsArguments() {
    std::vector<applog::Call> calls;
    applog::SetCallHookForTest([&](const applog::Call& call) { calls.push_back(call); });
    const std::string dir = root_.filePath("hook").toStdString();

    QCOMPARE(AppLog_setDbDir(dir.c_str()), 0);
    QCOMPARE(AppLog_setAutoRegisterWhenUuidChanged(1), 0);
    QCOMPARE(AppLog_setCustomDomain("https://analytics.invalid"), 0);
    QCOMPARE(AppLog_init_rangers("00000000", "https://www.example.invalid/product"), 0);
    QCOMPARE(AppLog_setLogEnabled(0), 0);
    QCOMPARE(AppLog_setUserUniqueIdAndType("host-id", "shushu_distinct_id"), 0);
    QCOMPARE(AppLog_launch(), 0);
    // The leading blank is deliberate input and must reach the hook unchanged.
    QCOMPARE(AppLog_onEvent(" puc_control_click", "{\"a\":1}"), 0);
    // Null arguments are refused with -1, yet the hook still sees the call, with two empty strings
    // in their place.
    QCOMPARE(AppLog_onEvent(nullptr, nullptr), -1);
    QCOMPARE(AppLog_terminate(), 0);

    const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"AppLog_setDbDir", {dir}},
        {"AppLog_setAutoRegisterWhenUuidChanged", {"1"}},
        {"AppLog_setCustomDomain", {"https://analytics.invalid"}},
        {"AppLog_init_rangers", {"00000000", "https://www.example.invalid/product"}},
        {"AppLog_setLogEnabled", {"0"}},
        {"AppLog_setUserUniqueIdAndType", {"host-id", "shushu_distinct_id"}},
        {"AppLog_launch", {}},
        {"AppLog_onEvent", {" puc_control_click", "{\"a\":1}"}},
        {"AppLog_onEvent", {"", ""}},
        {"AppLog_terminate", {}},
    };
    // The sizes must agree before the loop, which uses an index into calls for expected as well; a
    // failed QCOMPARE leaves the function.
    QCOMPARE(calls.size(), expected.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      QCOMPARE(calls[i].function, expected[i].first);
      QCOMPARE(calls[i].args, expected[i].second);
    }
  }

  void eventLines_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("line");
    // The keys go in as client_version, b and are expected back in alphabetical order.
    QTest::newRow("object") << "client_start" << "{\"client_version\":\"1.1.0\",\"b\":true}"
                            << "{\"name\":\"client_start\",\"params\":{\"b\":true,\"client_version\":\"1.1.0\"}}";
    QTest::newRow("leading blank kept") << " puc_control_click" << "{\"a\":1}"
                                        << "{\"name\":\" puc_control_click\",\"params\":{\"a\":1}}";
    QTest::newRow("empty bag") << "e" << "null" << "{\"name\":\"e\",\"params\":null}";
    // Empty text is not JSON and becomes an empty string, whereas the text "null" in the row above
    // becomes a real null.
    QTest::newRow("empty text") << "open_app" << "" << "{\"name\":\"open_app\",\"params\":\"\"}";
    // Parameters that do not parse are kept as one JSON string instead of being lost.
    QTest::newRow("not json") << "e" << "{broken" << "{\"name\":\"e\",\"params\":\"{broken\"}";
    // The first number is the float 0.1 widened to double, whose digits must all survive; 3.0 must
    // not shrink to 3.
    QTest::newRow("float digits") << "e" << "{\"f\":0.10000000149011612,\"g\":3.0}"
                                  << "{\"name\":\"e\",\"params\":{\"f\":0.10000000149011612,\"g\":3.0}}";
    QTest::newRow("utf-8 unescaped") << "e" << "{\"k\":\"Büro\"}" << "{\"name\":\"e\",\"params\":{\"k\":\"Büro\"}}";
  }
  void eventLines() {
    QFETCH(QString, name);
    QFETCH(QString, params);
    QFETCH(QString, line);
    // A folder that does not exist yet, with parents and a blank.
    const QString dir = root_.filePath(QString("lines %1/cache/tracking_cache").arg(QTest::currentDataTag()));
    QCOMPARE(AppLog_setDbDir(dir.toUtf8().constData()), 0);
    QCOMPARE(AppLog_onEvent(name.toUtf8().constData(), params.toUtf8().constData()), 0);
    // The folder name contains the row's tag, so the file holds the line of this row and no other.
    QCOMPARE(ReadLines(EventFile(dir)), QStringList{line});
  }

  void switchedOffWritesNothing() {
    // Overrides the 1 that init has set.
    applog::SetFileLogForTest(0);
    std::vector<applog::Call> calls;
    applog::SetCallHookForTest([&](const applog::Call& call) { calls.push_back(call); });
    const QString dir = root_.filePath("off");
    AppLog_setDbDir(dir.toUtf8().constData());
    QCOMPARE(AppLog_onEvent("client_start", "{}"), 0);
    // Not even the folder may be created while the file log is off.
    QVERIFY(!QFileInfo::exists(dir));
    // The hook works independently of the file log and sees both calls, setDbDir and onEvent.
    QCOMPARE(calls.size(), size_t{2});
  }

  void noFolderWritesNothing() {
    // No folder has been set since the reset in init, and the event must still be accepted with 0.
    QCOMPARE(AppLog_onEvent("client_start", "{}"), 0);
  }

  void rotatesAtTheLimit() {
    const QString dir = root_.filePath("rotation");
    AppLog_setDbDir(dir.toUtf8().constData());
    applog::SetRotateLimitForTest(200);
    // Each line is 50 bytes: four fit in 200 bytes.
    for (int i = 0; i < 10; ++i) {
      // One digit for n keeps the line at 49 characters plus the newline; a two-digit n would
      // upset the sizes checked below.
      const std::string params = "{\"n\":" + std::to_string(i) + "}";
      AppLog_onEvent("event_name_0123456789", params.c_str());
    }
    const QStringList current = ReadLines(EventFile(dir));
    const QStringList rotated = ReadLines(RotatedFile(dir));
    // Events 0 to 3 fill the first file and 4 to 7 the second; 8 and 9 remain in the current one,
    // which makes 2 times 50 bytes.
    QCOMPARE(QFileInfo(EventFile(dir)).size(), 100);
    QCOMPARE(QFileInfo(RotatedFile(dir)).size(), 200);
    QCOMPARE(rotated.size(), 4);
    QCOMPARE(current.size(), 2);
    // The second rotation replaced the first rotated file, so events 0 to 3 are gone and the
    // oldest one left is 4.
    QVERIFY(rotated.first().contains("\"n\":4"));
    QVERIFY(current.last().contains("\"n\":9"));
  }
};

QTEST_GUILESS_MAIN(AppLogTest)
#include "test_applog.moc"
