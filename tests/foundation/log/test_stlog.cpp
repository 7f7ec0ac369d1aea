// The descriptor-based logger: line format, level letters, length cut, setup rules and routing.
#include <fcntl.h>
#include <unistd.h>

#include <QTest>

#include "utilities/log/llog.h"
#include "utilities/log/stlog.h"

namespace {

// A file that cannot be opened reads as empty, so a missing log makes the comparison in the caller
// fail instead of stopping here.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Points descriptors 1 and 2 at two files for the life of the object.
class StdRedirect {
 public:
  // Flushes stdio first, so that text buffered earlier still goes to the old targets. The
  // originals are kept as duplicates; once dup2() has put the files on 1 and 2, the descriptors
  // from open() are no longer needed.
  StdRedirect(const QString& out, const QString& err) {
    fflush(stdout);
    fflush(stderr);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    const int o = open(QFile::encodeName(out).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(QFile::encodeName(err).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
  }
  // dup2() closes the file on 1 or 2 and puts the original back in one step; after that the saved
  // duplicates can go.
  ~StdRedirect() {
    dup2(savedOut_, 1);
    dup2(savedErr_, 2);
    close(savedOut_);
    close(savedErr_);
  }

 private:
  int savedOut_;
  int savedErr_;
};

}  // namespace

// Each test writes through its own STLog into a temporary folder and reads the text back at once,
// without any flush call, so a line has to be in the file when the log call returns.
class STLogTest : public QObject {
  Q_OBJECT
 private slots:
  void levels_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("letter");
    for (const char* l : {"v", "d", "i", "w", "e"}) {
      QTest::newRow(l) << QString::fromLatin1(l) << QString::fromLatin1(l).toUpper();
    }
  }
  void levels() {
    QFETCH(QString, level);
    QFETCH(QString, letter);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("st.log"));
    cor::STLog log;
    QVERIFY(log.setup(QFile::encodeName(path).constData()));
    // Each level is a method of its own, so the row's letter picks the call. The arguments 5 and
    // "x" must come out as "n=5 x".
    const char l = level.toLatin1().at(0);
    if (l == 'v') log.v("tag", "n=%d %s", 5, "x");
    if (l == 'd') log.d("tag", "n=%d %s", 5, "x");
    if (l == 'i') log.i("tag", "n=%d %s", 5, "x");
    if (l == 'w') log.w("tag", "n=%d %s", 5, "x");
    if (l == 'e') log.e("tag", "n=%d %s", 5, "x");
    const QString line = QString::fromUtf8(ReadAll(path));
    // The anchors make the whole file one line: month-day and time with milliseconds in brackets,
    // two blanks, process id, thread id, level letter, tag with colon, two blanks, text. The ids
    // are taken on the thread that logged, so they must match exactly.
    const QRegularExpression re(QStringLiteral("^\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]  %1 %2 %3 tag:  n=5 x\\n$")
                                    .arg(cor::GetPid())
                                    .arg(cor::GetTid())
                                    .arg(letter));
    QVERIFY2(re.match(line).hasMatch(), qPrintable(line));
  }

  // A null tag is replaced by "cor". The second call shows the length limit, which covers the
  // prefix too: 3000 characters of text leave a line of 1023 in all.
  void nullTagAndLongText() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("st.log"));
    cor::STLog log;
    QVERIFY(log.setup(QFile::encodeName(path).constData()));
    log.i(nullptr, "%s", "short");
    const std::string longText(3000, 'x');
    log.i("t", "%s", longText.c_str());
    const QList<QByteArray> parts = ReadAll(path).split('\n');
    QVERIFY(parts[0].endsWith(" I cor:  short"));
    // Splitting gives the short line and the cut one. Had the cut line kept its line end, there
    // would be a third, empty part.
    QCOMPARE(parts.size(), 2);           // the cut line lost its line end
    QCOMPARE(parts[1].size(), 1023);     // whole line at most 1023 characters
    QVERIFY(parts[1].endsWith('x'));
  }

  // A failed setup leaves the logger on descriptor 1 and may be repeated. After a successful one,
  // further calls return false, keep the descriptor and do not even create the new file.
  void setupOnlyOnce() {
    QTemporaryDir dir;
    cor::STLog log;
    QVERIFY(!log.setup(QFile::encodeName(dir.filePath(QStringLiteral("no/such/folder/x.log"))).constData()));
    QCOMPARE(log.fd(), 1);
    QVERIFY(log.setup(QFile::encodeName(dir.filePath(QStringLiteral("a.log"))).constData()));
    const int fd = log.fd();
    QVERIFY(fd > 2);
    QVERIFY(!log.setup(QFile::encodeName(dir.filePath(QStringLiteral("b.log"))).constData()));
    QCOMPARE(log.fd(), fd);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("b.log"))));
    close(fd);
  }

  // The expected texts list the messages in the order in which they arrive on each stream, not in
  // order of severity.
  void consoleRouting_data() {
    QTest::addColumn<bool>("warnErrorToStderr");
    QTest::addColumn<QString>("expectOut");
    QTest::addColumn<QString>("expectErr");
    QTest::newRow("split") << true << "I,D,V" << "W,E";
    QTest::newRow("all to stdout") << false << "I,D,V,W,E" << "";
  }
  void consoleRouting() {
    QFETCH(bool, warnErrorToStderr);
    QFETCH(QString, expectOut);
    QFETCH(QString, expectErr);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString err = dir.filePath(QStringLiteral("err"));
    // The flag is global, so it is put back before the comparisons: a failing QCOMPARE leaves the
    // function at once and would carry the changed value into the next row.
    const bool saved = cor::warn_error_to_stderr;
    cor::warn_error_to_stderr = warnErrorToStderr;
    {
      // The inner block ends the redirection before the results are compared, so QTest's own
      // output goes to the real streams again. The logger is declared second and so is destroyed
      // first.
      StdRedirect redirect(out, err);
      cor::STLog log;  // standard output
      log.i("t", "I");
      log.d("t", "D");
      log.v("t", "V");
      log.w("t", "W");
      log.e("t", "E");
    }
    cor::warn_error_to_stderr = saved;
    const auto texts = [](const QString& path) {
      QStringList got;
      for (const QByteArray& line : ReadAll(path).split('\n')) {
        // The message is what follows the last blank, so "... W t:  W" gives "W". This works
        // because the messages contain no blanks. The empty part after the final line end is
        // skipped.
        if (!line.isEmpty()) got << QString::fromUtf8(line.mid(line.lastIndexOf(' ') + 1));
      }
      return got.join(QLatin1Char(','));
    };
    QCOMPARE(texts(out), expectOut);
    QCOMPARE(texts(err), expectErr);
  }
};

// Needs only a QCoreApplication, so the test runs without a display. The .moc file is included
// because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(STLogTest)
#include "test_stlog.moc"
