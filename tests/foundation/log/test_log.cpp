#include <QtTest>

#include <cstdio>
#include <string>

#include "utilities/log/llog.h"
#include "utilities/log/string_printf.h"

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
    const QRegularExpression re(QStringLiteral("^\\[\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\]  \\d+ \\d+") +
                                QRegularExpression::escape(location) + "$");
    QVERIFY2(re.match(head).hasMatch(), qPrintable(head));
    QVERIFY(head.contains(QString(" %1 %2").arg(cor::GetPid()).arg(cor::GetTid())));
  }

  void formatLengths() {
    for (int n : {0, 1, 1023, 1024, 5000}) {
      const std::string text(static_cast<size_t>(n), 'x');
      QCOMPARE(cor::StringPrintf("%s", text.c_str()), text);
      std::string dst = "pre";
      cor::StringAppendF(&dst, "%s!", text.c_str());
      QCOMPARE(dst, "pre" + text + "!");
    }
    std::string dst = "old";
    QCOMPARE(cor::SStringPrintf(&dst, "%d-%s", 7, "a"), std::string("7-a"));
  }

  void configure() {
    auto& cfg = cor::Configuration::GetInstance();
    QVERIFY(cfg.Configure(0, "info"));
    QCOMPARE(cfg.min_severity(), 0);
    QVERIFY(!cfg.Configure(5, "INFO"));
    QCOMPARE(cor::StringPrintfVector("%s+%s=%s", {"1", "2"}), std::string("1+2="));
  }

  void fileSink() {
    QTemporaryDir dir;
    const std::string path = dir.filePath("x.log").toStdString();
    QVERIFY(!cor::LLog::Instance().DupLogToFile(dir.filePath("missing/x.log").toStdString()));
    QVERIFY(cor::LLog::Instance().DupLogToFile(path));
    LOG(INFO) << "hello " << uint8_t(7) << " " << std::string("world");
    LOG(WARNING) << "warn";
    QFile f(QString::fromStdString(path));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].endsWith(":  hello 7 world"));
    QVERIFY(lines[0].contains(" I test_log.cpp:"));
    QVERIFY(lines[1].contains(" W test_log.cpp:"));
  }
};

QTEST_GUILESS_MAIN(LogTest)
#include "test_log.moc"
