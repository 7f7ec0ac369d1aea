// The readers of the monitor's probe texts: the session pid and the UDP line count of an
// open-files listing in every selection mode, and "%cpu" texts read under a German locale.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdlib>

#include "utilities/platform/audio_session_parsers.h"
#include "utilities/platform/audio_session_probe.h"

namespace {

const QByteArray kHeader = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";

}  // namespace

// Qt Test runs the slots in declaration order, and a slot with a "_data" partner once per row, so
// the listing rows are done before the locale, which is process-wide, is changed.
class SessionParsingTest : public QObject {
  Q_OBJECT
 private:
  // LOCPATH keeps pointing at this folder after the first locale row, so it has to live as long as
  // the test object, not one call.
  QTemporaryDir locales_;

 private slots:
  void listing_data() {
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("marker");
    QTest::addColumn<quint64>("pid");
    QTest::addColumn<int>("udp");

    // The length is passed explicitly, so nothing here depends on a terminating zero after the
    // marker.
    const QByteArray linux = QByteArray(KOV::kAudioLibraryMarker.data(), KOV::kAudioLibraryMarker.size());
    // Two UDP lines belong to 4711 and one to 4800. The expected count of 3 therefore shows that
    // counting is not limited to the selected pid.
    const QByteArray teams = kHeader +
                             "MSTeams 4711 1000 cwd DIR - - - /proc/4711/cwd\n"
                             "MSTeams 4711 1000 23u IPv4 9001 0t0 UDP 127.0.0.1:5000\n"
                             "MSTeams 4711 1000 24u IPv6 9002 0t0 UDP [::1]:5001\n"
                             "MSTeams 4800 1000 cwd DIR - - - /proc/4800/cwd\n"
                             "MSTeams 4800 1000 7u IPv4 9003 0t0 UDP *:5353\n";
    QTest::newRow("mode 0: first process line; UDP lines of every process")
        << teams << 0 << linux << quint64(4711) << 3;
    QTest::newRow("mode 0: empty lines after the header are skipped")
        << kHeader + "\n\nzoom 12 1000 cwd DIR - - - /proc/12/cwd\n" << 0 << linux << quint64(12) << 0;

    // The blank is spelled as the four characters \x20, which keeps the command one field and the
    // pid the second. First process (300), first library line (301) and last library line (302)
    // differ, so a wrong choice shows in the pid.
    const QByteArray browser = kHeader +
                               "Google\\x20Ch 300 1000 cwd DIR - - - /proc/300/cwd\n"
                               "Google\\x20Ch 301 1000 cwd DIR - - - /proc/301/cwd\n"
                               "Google\\x20Ch 301 1000 mem REG 8,1 - 77 /usr/lib/libpulse.so.0\n"
                               "Google\\x20Ch 302 1000 mem REG 8,1 - 78 /usr/lib/libasound.so.2\n";
    QTest::newRow("mode 1: first marker line, not the first process")
        << browser << 1 << linux << quint64(301) << 0;
    QTest::newRow("mode 1: any value other than 0") << browser << 7 << linux << quint64(301) << 0;
    // Mode 1 does not fall back to the first process: the pid is 0, not 4711, while the UDP count
    // stays 3.
    QTest::newRow("mode 1: no marker line") << teams << 1 << linux << quint64(0) << 3;
    QTest::newRow("mode 1: macOS marker as the parameter")
        << kHeader + "Google 55 me txt REG 1,4 9 9 /usr/lib/libSystem.B.dylib\n"
                     "Google 56 me txt REG 1,4 9 9 /System/Library/Frameworks/CoreAudio.framework/CoreAudio\n"
        << 1 << QByteArray("CoreAudio") << quint64(56) << 0;
    QTest::newRow("mode 1: a marker line of one field is passed over")
        << kHeader + " mem \nx 88 1000 mem REG - - - /usr/lib/libpipewire-0.3.so.0\n" << 1 << linux << quint64(88)
        << 0;

    // Pid 20 is on a well-formed line but is passed over: once the first data line has no second
    // field, only a marker line can supply the pid.
    QTest::newRow("mode 0: one-field data line falls back to the marker line")
        << kHeader + "MSTeams\nMSTeams 20 1000 cwd DIR - - - /proc/20/cwd\n"
                     "MSTeams 21 1000 mem REG - - - /usr/lib/libpulse.so.0\n"
        << 0 << linux << quint64(21) << 0;
    QTest::newRow("mode 0: one-field data line and no marker line")
        << kHeader + "MSTeams\nMSTeams 20 1000 3u IPv4 1 0t0 UDP *:1\n" << 0 << linux << quint64(0) << 1;
    QTest::newRow("mode 0: the fallback starts after the candidate")
        << kHeader + "mem\nzoom 30 1000 cwd DIR - - - x\n" << 0 << QByteArray("mem") << quint64(0) << 0;
    QTest::newRow("header only") << kHeader << 0 << linux << quint64(0) << 0;
    QTest::newRow("empty text") << QByteArray() << 0 << linux << quint64(0) << 0;
    QTest::newRow("empty text, mode 1") << QByteArray() << 1 << linux << quint64(0) << 0;
    // A pid field must be a number as a whole, so "12ab" gives 0 and not 12. CPU texts are read
    // differently: there the leading number counts.
    QTest::newRow("second field not a number") << kHeader + "Slack 12ab 1000 cwd DIR\n" << 0 << linux << quint64(0)
                                               << 0;
    // Twenty nines exceed the 64-bit maximum of 18446744073709551615; the result is 0, neither
    // wrapped nor clamped.
    QTest::newRow("second field beyond 64 bits")
        << kHeader + "Slack 99999999999999999999 1000 cwd DIR\n" << 0 << linux << quint64(0) << 0;
    QTest::newRow("tabs and runs of blanks separate fields")
        << kHeader + "Slack \t  4242\t1000 cwd DIR\n" << 0 << linux << quint64(4242) << 0;
    // The last line has no newline and must still count: one for the first line, none for the
    // second, one for the third.
    QTest::newRow("a line with UDP twice counts once; lower case does not count")
        << kHeader + "a 5 1 3u IPv4 1 0t0 UDP UDP\na 5 1 4u IPv4 2 0t0 udp x\na 5 1 5u IPv4 3 0t0 UDP y" << 0
        << linux << quint64(5) << 2;
  }

  void listing() {
    QFETCH(QByteArray, listing);
    QFETCH(int, mode);
    QFETCH(QByteArray, marker);
    QFETCH(quint64, pid);
    QFETCH(int, udp);

    const std::string text = listing.toStdString();
    // The cast gives both sides one type for QCOMPARE, as std::uint64_t and quint64 are different
    // types on 64-bit Linux.
    QCOMPARE(quint64(KOV::SelectSessionPid(text, mode, marker.toStdString())), pid);
    QCOMPARE(int(KOV::CountUdpLines(text)), udp);
  }

  // The share is read in the C locale even when the process runs under a German one, where the
  // C library's own number reading stops at the ".".
  void cpuUnderGermanLocale_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("share");

    QTest::newRow("leading blanks") << QByteArray("   3.5\n") << 3.5;
    QTest::newRow("one decimal") << QByteArray("12.3") << 12.3;
    QTest::newRow("whole number") << QByteArray("7") << 7.0;
    QTest::newRow("stops at the first foreign character") << QByteArray("0.8%cpu") << 0.8;
    // The reverse check: a reader following the German locale would return 3.5 here, and 3.0 for
    // "3.5".
    QTest::newRow("a comma is no decimal point") << QByteArray("3,5") << 3.0;
    QTest::newRow("empty") << QByteArray() << 0.0;
    QTest::newRow("blanks only") << QByteArray(" \n") << 0.0;
    QTest::newRow("not a number") << QByteArray("n/a") << 0.0;
  }

  void cpuUnderGermanLocale() {
    QFETCH(QByteArray, text);
    QFETCH(double, share);

    // Build the German locale once, in a folder of our own (the machine need not have it).
    static bool ready = false;
    // A failed QVERIFY or QCOMPARE returns from the slot before the flag is set, so the next row
    // tries the build again.
    if (!ready) {
      QVERIFY(locales_.isValid());
      // The folder must bear the very name later given to setlocale, which looks for it under
      // LOCPATH.
      const QString target = locales_.filePath(QStringLiteral("de_DE.UTF-8"));
      QProcess localedef;
      localedef.start(QStringLiteral("localedef"),
                      {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                       QStringLiteral("UTF-8"), target});
      QVERIFY2(localedef.waitForFinished(60000) && localedef.exitCode() == 0,
               "localedef could not build de_DE.UTF-8 (Debian package \"locales\")");
      ::setenv("LOCPATH", QFile::encodeName(locales_.path()).constData(), 1);
      // This has to follow setenv, because the C library looks LOCPATH up while loading the
      // locale.
      QVERIFY(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr);
      // Without this check the rows could pass under the C locale and prove nothing.
      QCOMPARE(std::strtod("3.5", nullptr), 3.0);  // the locale bites
      ready = true;
    }
    // QCOMPARE allows doubles a tiny relative difference, but a row expecting 0.0 needs exactly
    // zero.
    QCOMPARE(KOV::ParseCpuText(text.toStdString()), share);
  }

  void cleanupTestCase() { std::setlocale(LC_ALL, "C"); }
};

QTEST_GUILESS_MAIN(SessionParsingTest)
#include "test_session_parsing.moc"
