/*
 * Drives the logger through its public calls and compares what reaches standard output, standard
 * error and the log file with expected text. CaptureStream collects console output through a
 * redirected descriptor, while file output is read back from a temporary directory owned by the
 * running test. LogAt writes the lines, and the helpers beside it build expected texts and strip
 * the heads from lines read back. The logger and its configuration are process-wide, so a file
 * sink or minimum severity set in one test outlives it. Tests that depend on such a setting must
 * set it themselves, and one that raises the minimum has to lower it again.
 */
#include <QTest>

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "utilities/log/llog.h"
#include "utilities/log/string_printf.h"

namespace {

// Runs fn with one standard stream (STDOUT_FILENO or STDERR_FILENO) sent to a temporary file and
// returns what reached it.
template <typename Fn>
std::string CaptureStream(int fd, Fn&& fn) {
  // Text already buffered belongs to the old target. Without this flush it would come out after
  // the switch and be counted as output of fn.
  std::fflush(stdout);
  std::fflush(stderr);
  FILE* tmp = std::tmpfile();
  // The duplicate keeps the original target open while fd points at the temporary file. It is the
  // only way back, so it is closed only after the restore.
  const int saved = dup(fd);
  dup2(fileno(tmp), fd);
  fn();
  // What fn left in the stdio buffers must go out while fd still leads to the temporary file.
  // After the restore it would land on the real console and be absent from the result.
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved, fd);
  close(saved);
  // The redirected descriptor shares its file offset with tmp, so after fn the position is at the
  // end of the output. Reading from there would give nothing.
  std::rewind(tmp);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof(buf), tmp)) > 0) text.append(buf, n);
  std::fclose(tmp);
  return text;
}

// The file name and line in the head are those of this function, not of the caller. All lines
// written through it therefore have the same location text, and heads of equal width, which the
// size arithmetic in rotation needs.
void LogAt(int severity, const std::string& text) {
  cor::LLogMessage(cor::BaseName(__FILE__), __FUNCTION__, __LINE__, severity) << text;
}

std::string RotatedText(int n) { return cor::StringPrintf("rotated line %03d", n); }

// A file that cannot be opened and an empty file both give an empty list. The newline that ends
// the last line leaves one empty piece after the split, which is dropped so that the size is the
// number of lines.
QStringList FileLines(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

// Every line must have a head. The first colon followed by two spaces ends it, because the colons
// in the time and before the line number are followed by digits.
QStringList Texts(const QStringList& lines) {
  QStringList texts;
  for (const QString& line : lines) texts << line.mid(line.indexOf(QStringLiteral(":  ")) + 3);
  return texts;
}

}  // namespace

class LogTest : public QObject {
  Q_OBJECT
 private slots:
  void headFormat_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("location");
    QTest::newRow("short line zero-filled") << "a/b/source.cpp" << 93 << cor::INFO << " I source.cpp:0093:  ";
    QTest::newRow("five digits") << "source.cpp" << 12345 << cor::WARNING << " W source.cpp:12345:  ";
    QTest::newRow("line 10000") << "/x/y.cpp" << 10000 << cor::ERROR << " E y.cpp:10000:  ";
    QTest::newRow("verbose") << "v.cpp" << 1 << cor::VERBOSE << " V v.cpp:0001:  ";
  }
  void headFormat() {
    QFETCH(QString, file);
    QFETCH(int, line);
    QFETCH(int, severity);
    QFETCH(QString, location);
    const QString head = QString::fromStdString(cor::LLogMessage::GetHead(file.toStdString(), line, severity));
    // The pattern is anchored at both ends, so extra text on either side of the head fails. The
    // date, time, process and thread numbers are matched by shape, and the location is escaped
    // because its dots would otherwise match any character.
    const QRegularExpression re(QStringLiteral("^\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]  \\d+ \\d+") +
                                QRegularExpression::escape(location) + "$");
    QVERIFY2(re.match(head).hasMatch(), qPrintable(head));
    QVERIFY(head.contains(QString(" %1 %2").arg(cor::GetPid()).arg(cor::GetTid())));
  }

  void formatLengths() {
    // The lengths sit around a 1024-byte boundary: 1023 characters and the closing NUL take
    // exactly 1024 bytes, and the "!" appended below makes that 1025. Zero checks that an empty
    // argument adds nothing.
    for (int n : {0, 1, 1023, 1024, 5000}) {
      const std::string text(static_cast<size_t>(n), 'x');
      QCOMPARE(cor::StringPrintf("%s", text.c_str()), text);
      std::string dst = "pre";
      cor::StringAppendF(&dst, "%s!", text.c_str());
      QCOMPARE(dst, "pre" + text + "!");
    }
    // The returned text must not begin with "old": this call replaces the content, where
    // StringAppendF above keeps "pre".
    std::string dst = "old";
    QCOMPARE(cor::SStringPrintf(&dst, "%d-%s", 7, "a"), std::string("7-a"));
  }

  void configure() {
    auto& cfg = cor::Configuration::GetInstance();
    QVERIFY(cfg.Configure(0, "info"));
    QCOMPARE(cfg.min_severity(), 0);
    // minimumSeverity sets the same name successfully together with 0, so here it is the number 5
    // that has to cause the refusal.
    QVERIFY(!cfg.Configure(5, "INFO"));
    // Two values for three placeholders: the last one becomes empty text, giving "1+2=".
    QCOMPARE(cor::StringPrintfVector("%s+%s=%s", {"1", "2"}), std::string("1+2="));
  }

  // V and I lines go to standard output, W and E to standard error, each exactly once.
  void consoleRouting_data() {
    QTest::addColumn<int>("severity");
    QTest::addColumn<bool>("toStdout");
    QTest::newRow("V") << cor::VERBOSE << true;
    QTest::newRow("I") << cor::INFO << true;
    QTest::newRow("W") << cor::WARNING << false;
    QTest::newRow("E") << cor::ERROR << false;
  }
  void consoleRouting() {
    QFETCH(int, severity);
    QFETCH(bool, toStdout);
    const std::string text = "routed line " + std::to_string(severity);
    // The captures are nested, so one call to LogAt is observed on both streams. The inner capture
    // fills err and restores standard error before the outer one returns the standard output text.
    std::string err;
    const std::string out =
        CaptureStream(STDOUT_FILENO, [&] { err = CaptureStream(STDERR_FILENO, [&] { LogAt(severity, text); }); });
    const std::string& expected = toStdout ? out : err;
    const std::string& other = toStdout ? err : out;
    QVERIFY2(expected.find(text + "\n") != std::string::npos, expected.c_str());
    // The first and the last occurrence are at the same position only if the text occurs once, so
    // a line written twice fails here.
    QCOMPARE(expected.find(text), expected.rfind(text));
    QVERIFY(other.find(text) == std::string::npos);
  }

  // Lines below the minimum severity reach neither the console nor the file.
  void minimumSeverity_data() {
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<QString>("written");  // level letters that pass
    QTest::newRow("VERBOSE") << "VERBOSE" << "VIWE";
    QTest::newRow("INFO") << "INFO" << "IWE";
    QTest::newRow("WARNING") << "WARNING" << "WE";
    QTest::newRow("ERROR") << "ERROR" << "E";
  }
  void minimumSeverity() {
    QFETCH(QString, minimum);
    QFETCH(QString, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("min.log"));
    QVERIFY(cor::LLog::Instance().DupLogToFile(path.toStdString()));
    auto& cfg = cor::Configuration::GetInstance();
    QVERIFY(cfg.Configure(0, minimum.toStdString()));
    std::string err;
    const std::string out = CaptureStream(STDOUT_FILENO, [&] {
      err = CaptureStream(STDERR_FILENO, [&] {
        for (int severity = cor::VERBOSE; severity <= cor::ERROR; ++severity) {
          LogAt(severity, "filtered " + std::to_string(severity));
        }
      });
    });
    const std::string console = out + err;
    // The minimum is lowered before the checks, because a failing check leaves the function at
    // once and later tests would then run with lines filtered out.
    QVERIFY(cfg.Configure(0, "VERBOSE"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString inFile = QString::fromUtf8(file.readAll());
    const QString letters = QStringLiteral("VIWE");
    for (int severity = cor::VERBOSE; severity <= cor::ERROR; ++severity) {
      const bool passes = written.contains(letters.at(severity));
      const QString line = QStringLiteral(" %1 test_log.cpp:").arg(letters.at(severity));
      const QString text = QStringLiteral("filtered %1").arg(severity);
      QCOMPARE(inFile.contains(text), passes);
      QCOMPARE(inFile.contains(line), passes);
      QCOMPARE(QString::fromStdString(console).contains(text), passes);
    }
  }

  // The time text: local month-day and time, milliseconds zero-filled to three digits and cut.
  void timeText_data() {
    QTest::addColumn<long>("nanoseconds");
    QTest::addColumn<QString>("milliseconds");
    QTest::newRow("zero") << 0L << ".000]";
    QTest::newRow("five ms") << 5000000L << ".005]";
    // 42999999 ns is 42.999999 ms. Cutting gives 042, where rounding would give 043.
    QTest::newRow("42 ms") << 42999999L << ".042]";
    QTest::newRow("just below a second") << 999999999L << ".999]";
    QTest::newRow("below a microsecond") << 999L << ".000]";
  }
  void timeText() {
    QFETCH(long, nanoseconds);
    QFETCH(QString, milliseconds);
    struct timespec when {};
    when.tv_sec = 1767225600 + 3 * 3600 + 4 * 60 + 5;  // 2026-01-01 03:04:05 UTC
    when.tv_nsec = nanoseconds;
    // The expected text is made in the machine's own time zone, so the test does not depend on
    // where it runs. Five hours behind UTC, for example, it is 12-31 22:04:05.
    const QString local = QDateTime::fromSecsSinceEpoch(when.tv_sec).toString(QStringLiteral("MM-dd HH:mm:ss"));
    QCOMPARE(QString::fromStdString(cor::FormatTimeStr(when)), QLatin1Char('[') + local + milliseconds);
  }

  // The file sink rotates by size: "x.log" holds the newest lines, "x.log.1" the ones before
  // and so on; at most maxFiles files, every line whole and in order.
  void rotation_data() {
    QTest::addColumn<int>("linesPerFile");  // the size limit: that many lines and half a line
    QTest::addColumn<int>("maxFiles");
    QTest::addColumn<int>("before");  // lines written before the file is opened again
    QTest::addColumn<int>("written");
    QTest::addColumn<QList<int>>("layout");  // lines per file, "x.log" first
    QTest::newRow("below the limit") << 3 << 3 << 0 << 3 << QList<int>{3};
    // The limit is 3.5 lines. The fourth line would exceed it, so the three before it move to
    // "x.log.1" and the new line starts "x.log".
    QTest::newRow("one line past the limit") << 3 << 3 << 0 << 4 << QList<int>{1, 3};
    QTest::newRow("the oldest file goes") << 3 << 3 << 0 << 11 << QList<int>{2, 3, 3};
    QTest::newRow("a single file starts over") << 3 << 1 << 0 << 7 << QList<int>{1};
    // The limit is half a line, so each line is too long for it. The first is still written whole
    // into the empty file, and only the second causes a move.
    QTest::newRow("a line longer than the limit") << 0 << 3 << 0 << 2 << QList<int>{1, 1};
    // Two lines are already there, so the third still fits and the fourth moves the file. If
    // counting began at zero on reopening, all four would stay in one file.
    QTest::newRow("a reopened file counts what it holds") << 3 << 3 << 2 << 2 << QList<int>{1, 3};
  }
  void rotation() {
    QFETCH(int, linesPerFile);
    QFETCH(int, maxFiles);
    QFETCH(int, before);
    QFETCH(int, written);
    QFETCH(QList<int>, layout);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.log"));
    const QString probe = dir.filePath(QStringLiteral("probe.log"));
    // The width of a head depends on the process and thread numbers, so the size of a line is
    // measured from a probe file, line end included.
    QVERIFY(cor::LLog::Instance().DupLogToFile(probe.toStdString()));
    CaptureStream(STDOUT_FILENO, [] { LogAt(cor::INFO, RotatedText(0)); });
    const qint64 lineBytes = QFileInfo(probe).size();
    const auto limit = static_cast<std::uint64_t>(linesPerFile * lineBytes + lineBytes / 2);

    int n = 0;
    CaptureStream(STDOUT_FILENO, [&] {
      if (before > 0) {
        cor::LLog::Instance().DupLogToFile(path.toStdString(), limit, maxFiles);
        while (n < before) LogAt(cor::INFO, RotatedText(++n));
      }
      cor::LLog::Instance().DupLogToFile(path.toStdString(), limit, maxFiles);
      while (n < before + written) LogAt(cor::INFO, RotatedText(++n));
    });

    QStringList texts;  // oldest first
    // Higher suffixes hold older lines, so reading from the last file down to "x.log" joins the
    // lines in the order they were written.
    for (int i = static_cast<int>(layout.size()) - 1; i >= 0; --i) {
      const QString name = i == 0 ? path : path + QStringLiteral(".%1").arg(i);
      const QStringList lines = FileLines(name);
      QCOMPARE(lines.size(), layout[i]);
      texts << Texts(lines);
    }
    // One suffix past the expected layout must not exist, which shows that no surplus or empty
    // file was left behind.
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".%1").arg(layout.size())));
    QStringList expected;
    // The kept lines must be the newest ones without a gap. With 11 written and 8 kept, the
    // numbers run from 4 to 11.
    for (int k = n - static_cast<int>(texts.size()) + 1; k <= n; ++k) expected << QString::fromStdString(RotatedText(k));
    QCOMPARE(texts, expected);
  }

  // Files that cannot be moved aside: the lines go on into the current file, after a note that
  // also reaches standard error.
  void rotationFailureIsReported() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.log"));
    // A directory with something in it takes the name "x.log.1", so renaming the log file to that
    // name fails.
    QVERIFY(QDir().mkpath(path + QStringLiteral(".1/kept")));
    std::string err;
    CaptureStream(STDOUT_FILENO, [&] {
      err = CaptureStream(STDERR_FILENO, [&] {
        // With a limit of one byte the first line goes into the empty file and the second already
        // needs a rotation, which is the one that fails.
        QVERIFY(cor::LLog::Instance().DupLogToFile(path.toStdString(), 1, 2));
        LogAt(cor::INFO, RotatedText(1));
        LogAt(cor::INFO, RotatedText(2));
      });
    });
    const QStringList lines = FileLines(path);
    QCOMPARE(Texts(lines), (QStringList{QStringLiteral("rotated line 001"),
                                        QStringLiteral("log file rotation failed: Is a directory"),
                                        QStringLiteral("rotated line 002")}));
    QVERIFY(lines[1].contains(QStringLiteral(" E llog.cpp:")));
    QVERIFY2(err.find("log file rotation failed: Is a directory\n") != std::string::npos, err.c_str());
    QVERIFY(QFileInfo::exists(path + QStringLiteral(".1/kept")));
  }

  // Texts from outside are data: no control character reaches a sink as it is, and no text can
  // start a line of its own. A message of several lines stays readable, one line after another.
  void controlCharacters_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("written");  // after the head, up to the line end
    // The carriage return is spelled out as visible characters. The newline stays, but four spaces
    // follow it, so the rest cannot pass for a line with its own head.
    QTest::newRow("header injection in a serial")
        << QByteArray("serial: KOVA1\r\nX-Injected: 1") << QByteArray("serial: KOVA1\\r\n    X-Injected: 1");
    QTest::newRow("forged line")
        << QByteArray("name: x\n[01-01 00:00:00.000]  1 1 E a.cpp:0001:  forged")
        << QByteArray("name: x\n    [01-01 00:00:00.000]  1 1 E a.cpp:0001:  forged");
    QTest::newRow("terminal escape")
        << QByteArray("\x1b[2J\x1b]0;title\x07") << QByteArray("\\x1b[2J\\x1b]0;title\\x07");
    // The length is given because the text contains a NUL. Without it the array would end after
    // the "a".
    QTest::newRow("NUL, backspace and DEL") << QByteArray("a\0b\bc\x7f", 6) << QByteArray("a\\x00b\\x08c\\x7f");
    // The literal is split so that the "2" is not read as part of the hex escape. The bytes c2 9b
    // and c2 85 encode U+009B and U+0085.
    QTest::newRow("C1 control in UTF-8") << QByteArray("a\xc2\x9b" "2Jb\xc2\x85") << QByteArray("a\\u009b2Jb\\u0085");
    // The bytes c2 a0 encode U+00A0, just above the C1 range, so sharing a lead byte with those
    // controls must not get it escaped. The backslash in the input is not doubled either.
    QTest::newRow("tab and other text stay") << QByteArray("a\tb \xc3\xa9 \xc2\xa0 \\x41")
                                             << QByteArray("a\tb \xc3\xa9 \xc2\xa0 \\x41");
    QTest::newRow("the program's own lines") << QByteArray("first\nsecond\n  third")
                                             << QByteArray("first\n    second\n      third");
  }
  void controlCharacters() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, written);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("controls.log"));
    QVERIFY(cor::LLog::Instance().DupLogToFile(path.toStdString()));
    std::string err;
    const std::string out = CaptureStream(STDOUT_FILENO, [&] {
      err = CaptureStream(STDERR_FILENO, [&] { LogAt(cor::INFO, text.toStdString()); });
    });
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray inFile = file.readAll();
    for (const QByteArray& sink : {inFile, QByteArray::fromStdString(out)}) {
      // The search starts after the closing bracket of the time and takes the first match, so a
      // head imitated inside the text is not mistaken for the real one. Everything after it is
      // compared, line end included.
      const qsizetype at = sink.indexOf(":  ", sink.indexOf(']'));
      QVERIFY2(sink.startsWith('[') && at > 0, sink.constData());
      QCOMPARE(sink.mid(at + 3), written + '\n');
    }
    QVERIFY(err.empty());
  }

  void fileSink() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("x.log").toStdString();
    // The parent directory does not exist, and opening the sink has to report that instead of
    // creating it.
    QVERIFY(!cor::LLog::Instance().DupLogToFile(dir.filePath("missing/x.log").toStdString()));
    QVERIFY(cor::LLog::Instance().DupLogToFile(path));
    // A uint8_t is a character type for standard streams, so this checks that 7 is written as a
    // digit and not as a control byte.
    LOG(INFO) << "hello " << uint8_t(7) << " " << std::string("world");
    LOG(WARNING) << "warn";
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Two lines, each with its line end, split into three parts, of which the last is empty.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(":  hello 7 world"));
    QVERIFY(lines[0].contains(" I test_log.cpp:"));
    QVERIFY(lines[1].contains(" W test_log.cpp:"));
  }
};

// The tests need no window system, so the main function sets up an application object without a
// GUI.
QTEST_GUILESS_MAIN(LogTest)
#include "test_log.moc"
