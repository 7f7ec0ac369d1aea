// The desktop's file handler query: the real query runs a stand-in xdg-mime (a shell script that
// answers as the real one does) and answers from the event loop, true only when the file's type
// has a default application; the recorder answers its scripted value the same way.
#include <QTest>

#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

#include "utilities/platform/file_handler_query.h"
#include "utilities/platform/outside_actions.h"

using KOV::FileHandlerQuery;
using KOV::RecordingOutsideActions;
using Action = RecordingOutsideActions::Action;

namespace {

// Only an upper limit: the polling macros return as soon as their condition holds.
constexpr int kWaitMs = 20000;

}  // namespace

// Scripts written into dir_ play xdg-mime. The query asks twice, first for the file's type and
// then for that type's default application, so a script body can fail or stay silent at either
// step.
class FileHandlerQueryTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir dir_;

  // Writes an executable stand-in for xdg-mime with the given shell body; "$2" is "filetype" or
  // "default", "$3" the file or the type.
  QString script(const QString& name, const QByteArray& body) {
    const QString path = dir_.filePath(name);
    QFile file(path);
    // An empty path tells the caller that the script could not be written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
  }

 private slots:
  // When initTestCase() fails, Qt Test runs none of the tests, so the others may rely on dir_.
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void answer_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("hasHandler");

    // Answers the first question and exits, so whatever a row appends runs only for the second
    // one.
    const QByteArray filetype = "if [ \"$2\" = filetype ]; then echo application/x-xar; exit 0; fi\n";
    // Prints an application only when asked about application/x-xar, which proves that the type
    // from the first answer is passed on.
    QTest::newRow("type with a default application")
        << filetype + "[ \"$3\" = application/x-xar ] && echo installer.desktop" << true;
    // Success with no output means that no application is set.
    QTest::newRow("type without a default application") << filetype + "exit 0" << false;
    QTest::newRow("default query fails") << filetype + "exit 4" << false;
    QTest::newRow("type query fails") << QByteArray("exit 5") << false;
    // The type query prints nothing although the default query would name an application; the
    // answer must still be false.
    QTest::newRow("type unknown") << QByteArray("[ \"$2\" = default ] && echo installer.desktop; exit 0") << false;
    // exec replaces the shell with sleep, so ending the process leaves no child behind. Thirty
    // seconds is longer than kWaitMs, so the answer can only come from the query's own time limit.
    QTest::newRow("no answer in time") << QByteArray("exec sleep 30") << false;
  }

  void answer() {
    QFETCH(QByteArray, body);
    QFETCH(bool, hasHandler);
    // The row name becomes the file name, with blanks replaced, so every row has its own script.
    const QString program = script(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'), body);
    QVERIFY(!program.isEmpty());

    QObject context;
    std::optional<bool> answer;
    int answers = 0;
    FileHandlerQuery::Start(
        dir_.filePath("CorvaneKov.pkg"), &context,
        [&](bool value) {
          answer = value;
          ++answers;
        },
        program, 1500);
    QVERIFY(!answer.has_value());  // never from inside Start
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kWaitMs);
    QCOMPARE(*answer, hasHandler);
    // Gives a second, unwanted answer time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(answers, 1);
    // The query is gone after its answer.
    QTRY_COMPARE_WITH_TIMEOUT(context.findChildren<FileHandlerQuery*>().size(), 0, kWaitMs);
  }

  // A program that cannot be started must still produce an answer, and not leave the caller
  // waiting.
  void missingProgramAnswersFalse() {
    QObject context;
    std::optional<bool> answer;
    FileHandlerQuery::Start(
        dir_.filePath("CorvaneKov.pkg"), &context, [&](bool value) { answer = value; },
        dir_.filePath("no-such-program"));
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kWaitMs);
    QCOMPARE(*answer, false);
  }

  void goneContextGetsNoAnswer() {
    const QString program = script("slow", "sleep 1; echo application/x-xar");
    bool called = false;
    {
      // The context dies at the closing brace while the script is still in its one-second sleep,
      // so no receiver is left for the answer.
      QObject context;
      FileHandlerQuery::Start(dir_.filePath("CorvaneKov.pkg"), &context, [&](bool) { called = true; }, program);
    }
    QTest::qWait(1500);
    QVERIFY(!called);
  }

  void recorderAnswersFromTheEventLoop_data() {
    QTest::addColumn<bool>("scripted");
    QTest::newRow("application") << true;
    QTest::newRow("no application") << false;
  }

  void recorderAnswersFromTheEventLoop() {
    QFETCH(bool, scripted);
    RecordingOutsideActions recorder;
    recorder.setFileHandlerAnswer(scripted);
    QObject context;
    std::optional<bool> answer;
    recorder.queryFileHandler(QStringLiteral("/data dir/CorvaneKov.pkg"), &context,
                              [&](bool value) { answer = value; });
    // The recorder keeps the real query's rule of never answering from inside the call, so code
    // tested against it meets the same order of events.
    QVERIFY(!answer.has_value());
    QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), kWaitMs);
    QCOMPARE(*answer, scripted);
    const auto actions = recorder.actions();
    // The query is also recorded, once and with its path unchanged.
    QCOMPARE(actions.size(), size_t{1});
    QCOMPARE(actions.front().kind, Action::QueryFileHandler);
    QCOMPARE(actions.front().target, QStringLiteral("/data dir/CorvaneKov.pkg"));
  }
};

QTEST_GUILESS_MAIN(FileHandlerQueryTest)
#include "test_file_handler_query.moc"
