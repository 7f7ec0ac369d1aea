// The /proc probe on a made-up proc tree: the exact listing (processes by name prefix and pid,
// this user's processes only, the kernel's 15-byte names, UDP sockets of both families, sound
// libraries, the columns' escapes) and the CPU share between calls, at a first sighting and for
// a reused pid.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

#include "utilities/platform/audio_session_parsers.h"
#include "utilities/platform/audio_session_probe.h"

namespace {

// A proc tree in a temporary folder.
class ProcTree {
 public:
  QString root() const { return dir_.path(); }

  void write(const QString& path, const QByteArray& bytes) {
    const QString full = dir_.filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile file(full);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
  }

  void link(const QString& path, const QByteArray& target) {
    const QString full = dir_.filePath(path);
    QDir().mkpath(QFileInfo(full).path());
    QFile::remove(full);
    QCOMPARE(::symlink(target.constData(), QFile::encodeName(full).constData()), 0);
  }

  // A process of this test's user.
  void process(int pid, const QByteArray& comm) {
    const QByteArray own = QByteArray::number(::getuid());
    write(QString::number(pid) + QStringLiteral("/comm"), comm + '\n');
    status(pid, comm, own + '\t' + own + '\t' + own + '\t' + own);
    link(QString::number(pid) + QStringLiteral("/cwd"), "/");
    QDir().mkpath(dir_.filePath(QString::number(pid) + QStringLiteral("/fd")));
  }

  // The status file with the given ids (real, effective, saved, file system) on its "Uid:" line;
  // empty: no such line.
  void status(int pid, const QByteArray& comm, const QByteArray& uids) {
    const QByteArray number = QByteArray::number(pid);
    write(QString::number(pid) + QStringLiteral("/status"),
          "Name:\t" + comm + "\nUmask:\t0022\nState:\tS (sleeping)\nTgid:\t" + number + "\nPid:\t" + number +
              "\nPPid:\t1\n" + (uids.isEmpty() ? QByteArray() : "Uid:\t" + uids + '\n') + "Gid:\t100\t100\t100\t100\n");
  }

  void stat(int pid, const QByteArray& comm, unsigned long long utime, unsigned long long stime,
            unsigned long long start) {
    write(QString::number(pid) + QStringLiteral("/stat"),
          QByteArray::number(pid) + " (" + comm + ") S 1 1 1 0 -1 4194560 10 0 0 0 " + QByteArray::number(utime) +
              ' ' + QByteArray::number(stime) + " 0 0 20 0 1 0 " + QByteArray::number(start) + " 1000 100\n");
  }

 private:
  QTemporaryDir dir_;
};

const QByteArray kUdp4Header =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode ref pointer "
    "drops\n";

QByteArray Uid() { return QByteArray::number(::getuid()); }

}  // namespace

class SessionProbeTest : public QObject {
  Q_OBJECT
 private:
  std::unique_ptr<ProcTree> tree_;
  double clock_ = 1000.0;

  KOV::ProcAudioSessionProbe probe() {
    return KOV::ProcAudioSessionProbe(tree_->root().toStdString(), [this] { return clock_; });
  }
  QByteArray cwdLine(const QByteArray& command, int pid) const {
    return command + ' ' + QByteArray::number(pid) + ' ' + Uid() + " cwd DIR - - - " +
           QFile::encodeName(tree_->root()) + '/' + QByteArray::number(pid) + "/cwd\n";
  }

 private slots:
  void init() {
    tree_ = std::make_unique<ProcTree>();
    QVERIFY(!tree_->root().isEmpty());
    tree_->write(QStringLiteral("net/udp"),
                 kUdp4Header +
                     "  1: 0100007F:1388 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1001 "
                     "2 0000000000000000 0\n"
                     "  2: 00000000:14E9 00000000:0000 07 00000000:00000000 00:00000000 00000000  1000        0 1004 "
                     "2 0000000000000000 0\n");
    tree_->write(QStringLiteral("net/udp6"),
                 kUdp4Header +
                     "  3: 00000000000000000000000001000000:1389 00000000000000000000000001000000:1770 01 "
                     "00000000:00000000 00:00000000 00000000  1000        0 1002 2 0000000000000000 0\n");
    tree_->write(QStringLiteral("uptime"), "60.00 100.00\n");
    tree_->write(QStringLiteral("self/comm"), "MSTeams\n");  // not a pid folder
  }

  void listing() {
    tree_->process(200, "MSTeams");
    tree_->link(QStringLiteral("200/fd/3"), "socket:[1001]");
    tree_->link(QStringLiteral("200/fd/10"), "socket:[1002]");
    tree_->link(QStringLiteral("200/fd/5"), "socket:[1003]");  // not a UDP socket
    tree_->link(QStringLiteral("200/fd/6"), "/dev/null");
    tree_->process(150, "MSTeams Helper");
    tree_->link(QStringLiteral("150/fd/9"), "socket:[1004]");
    tree_->process(300, "Slack");
    tree_->link(QStringLiteral("300/fd/3"), "socket:[1001]");
    tree_->process(400, "msteams");  // the prefix is case-sensitive

    const QByteArray expected = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n" +
                                cwdLine("MSTeams\\x20H", 150) + "MSTeams\\x20H 150 " + Uid() +
                                " 9u IPv4 1004 0t0 UDP *:5353\n" + cwdLine("MSTeams", 200) + "MSTeams 200 " + Uid() +
                                " 3u IPv4 1001 0t0 UDP 127.0.0.1:5000\n" + "MSTeams 200 " + Uid() +
                                " 10u IPv6 1002 0t0 UDP [::1]:5001->[::1]:6000\n";
    const std::string text = probe().OpenFilesText(QStringLiteral("MSTeams"));
    QCOMPARE(QByteArray::fromStdString(text), expected);
    QCOMPARE(KOV::SelectSessionPid(text, 0, KOV::kAudioLibraryMarker), std::uint64_t(150));
    QCOMPARE(KOV::CountUdpLines(text), 3);
  }

  void names_data() {
    QTest::addColumn<QByteArray>("comm");  // as the kernel keeps it
    QTest::addColumn<QString>("watched");
    QTest::addColumn<QByteArray>("command");  // COMMAND column; empty: not listed

    QTest::newRow("long name cut to 15 bytes") << QByteArray("Lark Helper (Ir") << QStringLiteral("Lark Helper (Iron)")
                                               << QByteArray("Lark\\x20Help");
    QTest::newRow("cut name differs within 15 bytes")
        << QByteArray("Lark Helper (Ix") << QStringLiteral("Lark Helper (Iron)") << QByteArray();
    QTest::newRow("exactly 15 bytes") << QByteArray("teams-for-linux") << QStringLiteral("teams-for-linux")
                                      << QByteArray("teams-for");
    QTest::newRow("prefix") << QByteArray("zoom.us") << QStringLiteral("zoom") << QByteArray("zoom.us");
    QTest::newRow("longer watched name than the process's") << QByteArray("zoo") << QStringLiteral("zoom")
                                                            << QByteArray();
    QTest::newRow("control and non-ASCII bytes")
        << QByteArray("Tb\tl\xc3\xa9ve") << QStringLiteral("Tb") << QByteArray("Tb\\x09l\\xc3\\xa9ve");
  }

  void names() {
    QFETCH(QByteArray, comm);
    QFETCH(QString, watched);
    QFETCH(QByteArray, command);

    tree_->process(77, comm);
    const QByteArray text = QByteArray::fromStdString(probe().OpenFilesText(watched));
    if (command.isEmpty()) {
      QCOMPARE(text, QByteArray());
    } else {
      QCOMPARE(text, "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n" + cwdLine(command, 77));
    }
  }

  // Every user's processes can be seen in /proc; only those this user started are listed (by the
  // real user id of their status).
  void owners_data() {
    QTest::addColumn<QByteArray>("uids");  // the "Uid:" line's ids; "-": no status file at all
    QTest::addColumn<bool>("listed");
    const QByteArray own = Uid();
    const QByteArray other = QByteArray::number(::getuid() + 1);
    QTest::newRow("this user's") << QByteArray(own + "\t" + own + "\t" + own + "\t" + own) << true;
    QTest::newRow("another user's") << QByteArray(other + "\t" + other + "\t" + other + "\t" + other) << false;
    QTest::newRow("another user's, running as this user")
        << QByteArray(other + "\t" + own + "\t" + own + "\t" + own) << false;
    QTest::newRow("this user's, running with other rights")
        << QByteArray(own + "\t0\t0\t0") << true;
    QTest::newRow("no status") << QByteArray("-") << false;
    QTest::newRow("no uid in the status") << QByteArray("") << false;
  }

  void owners() {
    QFETCH(QByteArray, uids);
    QFETCH(bool, listed);
    tree_->process(300, "zoom");  // this user's, beside it
    tree_->process(200, "zoom");
    if (uids == "-") {
      QVERIFY(QFile::remove(tree_->root() + QStringLiteral("/200/status")));
    } else {
      tree_->status(200, "zoom", uids);
    }
    tree_->link(QStringLiteral("200/fd/3"), "socket:[1001]");

    const QByteArray text = QByteArray::fromStdString(probe().OpenFilesText(QStringLiteral("zoom")));
    const QByteArray header = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";
    if (listed) {
      QCOMPARE(text, header + cwdLine("zoom", 200) + "zoom 200 " + Uid() + " 3u IPv4 1001 0t0 UDP 127.0.0.1:5000\n" +
                         cwdLine("zoom", 300));
    } else {
      QCOMPARE(text, header + cwdLine("zoom", 300));
    }
  }

  void soundLibraries() {
    tree_->process(500, "Google Chrome H");
    tree_->process(400, "Google Chrome H");
    tree_->write(QStringLiteral("500/maps"),
                 "7f00-7f10 r--p 00000000 08:01 77 /usr/lib/x86_64-linux-gnu/libpulse.so.0.24.2\n"
                 "7f10-7f20 r-xp 00010000 08:01 77 /usr/lib/x86_64-linux-gnu/libpulse.so.0.24.2\n"
                 "7f20-7f30 r--p 00000000 08:01 78 /usr/lib/x86_64-linux-gnu/libc.so.6\n"
                 "7f30-7f40 r--p 00000000 fd:02 79 /opt/sound dir/libasound.so.2\n"
                 "7f40-7f50 rw-p 00000000 00:00 0 [heap]\n");
    tree_->write(QStringLiteral("400/maps"), "7f20-7f30 r--p 00000000 08:01 78 /usr/lib/x86_64-linux-gnu/libc.so.6\n");

    const QByteArray lead = "Google\\x20Ch 500 " + Uid() + ' ';
    const QByteArray expected = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n" +
                                cwdLine("Google\\x20Ch", 400) + cwdLine("Google\\x20Ch", 500) + lead +
                                "mem REG 8,1 - 77 /usr/lib/x86_64-linux-gnu/libpulse.so.0.24.2\n" + lead +
                                "mem REG 253,2 - 79 /opt/sound\\x20dir/libasound.so.2\n";
    const std::string text = probe().OpenFilesText(QStringLiteral("Google Chrome Helper"), true);
    QCOMPARE(QByteArray::fromStdString(text), expected);
    QCOMPARE(KOV::SelectSessionPid(text, 1, KOV::kAudioLibraryMarker), std::uint64_t(500));
    QCOMPARE(KOV::SelectSessionPid(text, 0, KOV::kAudioLibraryMarker), std::uint64_t(400));

    // Without the request, no library is listed.
    const std::string plain = probe().OpenFilesText(QStringLiteral("Google Chrome Helper"));
    QCOMPARE(QByteArray::fromStdString(plain), "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n" +
                                                   cwdLine("Google\\x20Ch", 400) + cwdLine("Google\\x20Ch", 500));
  }

  void cpuShare() {
    const long tck = ::sysconf(_SC_CLK_TCK);
    QVERIFY(tck > 0);
    KOV::ProcAudioSessionProbe cpu = probe();
    // A name with ")" and blanks: the numbers follow the last ")".
    const QByteArray comm = "a) (b c";

    // First sighting: the lifetime average. Started 10 s after boot, 50 s ago, 4 s of CPU: 8 %.
    tree_->stat(42, comm, 3 * tck, 1 * tck, 10 * tck);
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(42)), QByteArray("8.0"));

    // Then the share since the previous call: 0.5 s of CPU in 2 s.
    tree_->stat(42, comm, 3 * tck + tck / 2, 1 * tck, 10 * tck);
    clock_ += 2.0;
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(42)), QByteArray("25.0"));

    // A call right after the last one repeats its share instead of dividing by no time.
    tree_->stat(42, comm, 9 * tck, 1 * tck, 10 * tck);
    clock_ += 0.001;
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(42)), QByteArray("25.0"));

    // A reused pid (another start time) is a first sighting again: 3 s of CPU over 20 s.
    tree_->stat(42, comm, 3 * tck, 0, 40 * tck);
    clock_ += 1.0;
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(42)), QByteArray("15.0"));

    // A process that is gone, or a stat that cannot be read.
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(43)), QByteArray());
    tree_->write(QStringLiteral("44/stat"), "44 (x) S 1 2");
    QCOMPARE(QByteArray::fromStdString(cpu.CpuText(44)), QByteArray());
  }
};

QTEST_GUILESS_MAIN(SessionProbeTest)
#include "test_session_probe.moc"
