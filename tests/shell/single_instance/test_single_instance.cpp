// Single instance: the session key, the shared list of instance ids, the lock files, the framed
// message between two processes, and the lock in the data folder by which a launch finds a running
// instance when there is no private folder, driven with the test program kovtest_instance_app in a
// folder tree of its own per test case.
#include <pwd.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocalSocket>
#include <QSharedMemory>
#include <QtEndian>
#include <QTest>
#include <QProcess>

#include <cstring>
#include <memory>
#include <vector>

#include "app/single_application/instance_list.h"
#include "app/single_application/qtlocalpeer.h"
#include "app/single_application/qtlockedfile.h"
#include "main/application_main.h"
#include "shell/process_fixture.h"

using KOV::InstanceList;
using KOV::QtLocalPeer;
using shelltest::Child;

namespace {

// Process ids above the kernel's largest pid_max: never a running process.
qint64 DeadPid(int i) { return 5000000 + i; }

// The user that kovtest_instance_app switches to as "another user".
constexpr uid_t kOtherUser = 65534;

const QString kSignInReturn = QStringLiteral("kovcontroller://login?secret=dG9rZW49dDEmcmVnaW9uPUVV");
// A sign-in return in the program's own scheme, as the desktop hands it to a launch.
const QString kDesktopSignInReturn =
    QString::fromLatin1(KOV::kCallbackScheme) + QStringLiteral("://login?secret=dG9rZW49dDEmcmVnaW9uPUVV");

// Hands something made here to the other user.
bool GiveAway(const QString& path) { return lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) == 0; }

QString Joined(const std::vector<qint64>& pids) {
  QStringList parts;
  for (const qint64 pid : pids) parts << QString::number(pid);
  return parts.join(QLatin1Char(','));
}

QByteArray Frame(quint32 length, const QByteArray& body) {
  QByteArray bytes(4, '\0');
  qToBigEndian<quint32>(length, bytes.data());
  return bytes + body;
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<shelltest::IsolatedFolders> folders_;
  std::vector<std::unique_ptr<Child>> children_;
  std::vector<int> openFds_;    // closed at the end of the case
  std::vector<int> segments_;   // System V segments made by the case, removed at its end
  QString id_;
  qint64 caseStart_ = 0;  // seconds since the epoch, when the case began

  // Starts one launch of the test program with the application id of this case.
  Child* Launch(const QStringList& arguments = {}) {
    qputenv("INSTANCE_APP_ID", id_.toUtf8());
    children_.push_back(std::make_unique<Child>(shelltest::ProgramInBin(QStringLiteral("kovtest_instance_app")), arguments));
    Child* child = children_.back().get();
    child->started();
    return child;
  }

  QString ListPath() const {
    return folders_->runtime + QLatin1Char('/') + QtLocalPeer::appSessionId(id_) + QStringLiteral("-list");
  }
  // The shared list as the file holds it; {-1} when there is no file.
  std::vector<qint64> List() const {
    QFile file(ListPath());
    if (!file.open(QIODevice::ReadOnly)) return {-1};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < static_cast<qsizetype>(InstanceList::kBlockSize)) return {-1};
    return InstanceList::Read(bytes.constData());
  }
  void SetList(const std::vector<qint64>& pids) const {
    QByteArray bytes(InstanceList::kBlockSize, '\0');
    InstanceList::Write(bytes.data(), pids);
    QFile file(ListPath());
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  // A list file holding the list before any instance runs, as killed instances leave it.
  void Seed(const std::vector<qint64>& pids) {
    qputenv("INSTANCE_APP_SEED", Joined(pids).toUtf8());
    Child* seeder = Launch();
    qunsetenv("INSTANCE_APP_SEED");
    QVERIFY(seeder->waitForFinished());
    QCOMPARE(seeder->firstLine(QStringLiteral("seeded ")), QStringLiteral("seeded ") + Joined(pids));
  }
  // System V shared memory segments made by any of these processes during this case. A segment
  // left by an earlier process that had one of these ids (ids are reused once the kernel's
  // pid_max wraps) was made before the case began and is not theirs.
  QStringList SegmentsMadeBy(const QList<qint64>& pids) const {
    QFile table(QStringLiteral("/proc/sysvipc/shm"));
    if (!table.open(QIODevice::ReadOnly)) return {QStringLiteral("no /proc/sysvipc/shm")};
    QStringList found;
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QList<QByteArray> fields = lines[i].simplified().split(' ');
      // key shmid perms size cpid lpid nattch uid gid cuid cgid atime dtime ctime ...
      if (fields.size() > 13 && pids.contains(fields[4].toLongLong()) && fields[13].toLongLong() >= caseStart_)
        found << QString::fromLatin1(lines[i].simplified());
    }
    return found;
  }
  // Everything in a folder, sorted.
  static QStringList Entries(const QString& folder) {
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    return names;
  }

  // A second launch with a sign-in return forwards it to the running instance, which receives it
  // as "<program path><URL>". The second launch's pid goes to *secondPid.
  void ExpectSignInReturnDelivered(Child* first, qint64* secondPid = nullptr) {
    const QString url = kSignInReturn;
    Child* second = Launch({url});
    if (secondPid) *secondPid = second->pid();
    QVERIFY2(second->waitForFinished(), qPrintable(second->output()));
    QCOMPARE(second->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 1"));
    QCOMPARE(second->process().exitCode(), 0);
    const QString expected =
        QStringLiteral("received:") + shelltest::ProgramInBin(QStringLiteral("kovtest_instance_app")) + url;
    QCOMPARE(first->waitForLine(QStringLiteral("received:")), expected);
  }

  QString SocketPathIn(const QString& folder, qint64 pid) const {
    return folder + QLatin1Char('/') + QtLocalPeer::appSessionId(id_ + QLatin1Char('-') + QString::number(pid));
  }
  QString SocketPath(qint64 pid) const { return SocketPathIn(folders_->runtime, pid); }
  // The folder the instances use when the runtime folder cannot be used.
  QString PrivateFolder() const {
    return folders_->cache + QStringLiteral("/qtsingleapplication-") + QString::number(geteuid(), 16);
  }

  // The case's temporary folder is shared as /tmp is (mode 1777), and the other user may pass
  // through the case's root folder.
  void ShareTemporaryFolder() const {
    QCOMPARE(chmod(QFile::encodeName(folders_->root).constData(), 0711), 0);
    QCOMPARE(chmod(QFile::encodeName(folders_->tmp).constData(), 01777), 0);
  }
  // A process of the other user that listens on, or sends a sign-in return to, the socket path.
  Child* LaunchAsOtherUser(const QByteArray& action, const QString& path) {
    qputenv("INSTANCE_APP_OTHER_USER", action);
    Child* child = Launch({path});
    qunsetenv("INSTANCE_APP_OTHER_USER");
    return child;
  }

 private Q_SLOTS:
  void init() {
    caseStart_ = QDateTime::currentSecsSinceEpoch();
    folders_ = std::make_unique<shelltest::IsolatedFolders>();
    QVERIFY(folders_->valid());
    id_ = QStringLiteral("v1.1.0_build7-%1").arg(QString::fromLatin1(QTest::currentTestFunction()));
  }

  void cleanup() {
    for (auto& child : children_) child->End();
    children_.clear();
    for (const int fd : openFds_) close(fd);
    openFds_.clear();
    for (const int segment : segments_) shmctl(segment, IPC_RMID, nullptr);
    segments_.clear();
    folders_.reset();
  }

  void sessionKey_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<uint>("uid");
    QTest::addColumn<QString>("key");
    QTest::newRow("application id") << "v1.1.0_build7" << 501u << "qtsingleapplication-8df1-1f5";
    QTest::newRow("peer id") << "v1.1.0_build7-1234" << 501u << "qtsingleapplication-69a3-1f5";
    QTest::newRow("check value") << "123456789" << 0u << "qtsingleapplication-906e-0";
    QTest::newRow("no leading zeros") << "v2.0.0_build12" << 1000u << "qtsingleapplication-bd4-3e8";
    QTest::newRow("UTF-8 bytes") << QStringLiteral("v1.1.0_build7-\u00e9") << 65534u << "qtsingleapplication-8dd-fffe";
    QTest::newRow("empty id") << "" << 1u << "qtsingleapplication-0-1";
  }
  void sessionKey() {
    QFETCH(QString, id);
    QFETCH(uint, uid);
    QFETCH(QString, key);
    QCOMPARE(QtLocalPeer::appSessionId(id, uid), key);
    QCOMPARE(QtLocalPeer::appSessionId(id), QtLocalPeer::appSessionId(id, static_cast<uint>(getuid())));
  }

  void instanceBlock() {
    std::vector<unsigned char> block(InstanceList::kBlockSize + 8, 0xEE);
    std::vector<qint64> many;
    for (int i = 1; i <= 130; ++i) many.push_back(i);
    InstanceList::Write(block.data(), many);
    const std::vector<qint64> read = InstanceList::Read(block.data());
    QCOMPARE(static_cast<int>(read.size()), InstanceList::kMaxPids);
    QCOMPARE(read.back(), qint64(127));
    for (std::size_t i = InstanceList::kBlockSize - 8; i < InstanceList::kBlockSize; ++i) QCOMPARE(block[i], 0);
    for (std::size_t i = InstanceList::kBlockSize; i < block.size(); ++i) QCOMPARE(block[i], 0xEE);

    InstanceList::Write(block.data(), {0x0102030405060708LL, 7});
    const unsigned char expected[] = {8, 7, 6, 5, 4, 3, 2, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.data()), 24),
             QByteArray(reinterpret_cast<const char*>(expected), 24));
    QCOMPARE(Joined(InstanceList::Read(block.data())), QStringLiteral("72623859790382856,7"));
  }

  // The lock file follows its path: a lock taken on a file that was replaced meanwhile moves to
  // the file that the path names now; unlock removes the file while the lock is still held.
  void lockedFileFollowsItsPath() {
    const QString path = folders_->runtime + QStringLiteral("/sample-instances");
    KOV::QtLockedFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    struct stat before {};
    QCOMPARE(fstat(file.handle(), &before), 0);

    QVERIFY(QFile::remove(path));
    QFile replacement(path);
    QVERIFY(replacement.open(QIODevice::WriteOnly));
    replacement.close();

    QVERIFY(file.lock(KOV::QtLockedFile::WriteLock, false));
    struct stat locked {};
    struct stat named {};
    QCOMPARE(fstat(file.handle(), &locked), 0);
    QCOMPARE(stat(QFile::encodeName(path).constData(), &named), 0);
    QCOMPARE(locked.st_ino, named.st_ino);
    QVERIFY(locked.st_ino != before.st_ino);

    QVERIFY(file.unlock());
    QVERIFY(!file.isLocked());
    QVERIFY(!QFile::exists(path));
  }

  // First launch ever, then a second launch with a sign-in URL: the second finds the first,
  // forwards "<program path><URL>", exits 0 and leaves the list to the first.
  void secondLaunchForwardsToFirst() {
    Child* first = Launch();
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));
    QCOMPARE(first->firstLine(QStringLiteral("list ")), QStringLiteral("list %1").arg(first->pid()));
    QCOMPARE(first->countContaining(QStringLiteral("PID is -1")), 1);
    QCOMPARE(first->countContaining(QStringLiteral("SET firstPeer")), 0);

    const QString url = QStringLiteral("kovcontroller://login?secret=dG9rZW49dDEmcmVnaW9uPUVV");
    Child* second = Launch({url});
    QVERIFY2(second->waitForFinished(), qPrintable(second->output()));
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QVERIFY2(second->process().exitCode() == 0, qPrintable(second->output()));
    QCOMPARE(second->firstLine(QStringLiteral("list ")),
             QStringLiteral("list %1,%2").arg(first->pid()).arg(second->pid()));
    QVERIFY(second->countContaining(QStringLiteral("SET firstPeer: %1").arg(first->pid())) == 1);
    QCOMPARE(second->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 1"));

    const QString expected = QStringLiteral("received:") + shelltest::ProgramInBin(QStringLiteral("kovtest_instance_app")) + url;
    QCOMPARE(first->waitForLine(QStringLiteral("received:")), expected);
    first->send("ping");
    QVERIFY(!first->waitForLine(QStringLiteral("pong")).isNull());
    QCOMPARE(first->count(QStringLiteral("received:")), 1);
    QCOMPARE(Joined(List()), QString::number(first->pid()));
  }

  void pidList_data() {
    QTest::addColumn<int>("deadBefore");
    QTest::addColumn<bool>("liveFirst");
    QTest::addColumn<int>("deadAfter");
    QTest::newRow("dead ids only") << 3 << false << 0;
    QTest::newRow("127 dead ids") << 127 << false << 0;
    QTest::newRow("a live instance among dead ids") << 2 << true << 2;
  }
  // Under the list's lock a new instance drops the ids that no longer run before it appends.
  void pidList() {
    QFETCH(int, deadBefore);
    QFETCH(bool, liveFirst);
    QFETCH(int, deadAfter);

    Child* live = nullptr;
    if (liveFirst) {
      live = Launch();
      QVERIFY(!live->waitForLine(QStringLiteral("first")).isNull());
    }
    std::vector<qint64> seeded;
    for (int i = 0; i < deadBefore; ++i) seeded.push_back(DeadPid(i));
    if (live) seeded.push_back(live->pid());
    for (int i = 0; i < deadAfter; ++i) seeded.push_back(DeadPid(100 + i));
    if (live) {
      SetList(seeded);
    } else {
      Seed(seeded);
    }
    QCOMPARE(Joined(List()), Joined(seeded));

    Child* next = Launch();
    const QString list = next->waitForLine(QStringLiteral("list "));
    if (live) {
      QCOMPARE(list, QStringLiteral("list %1,%2").arg(live->pid()).arg(next->pid()));
      QVERIFY(next->waitForFinished());
      QCOMPARE(next->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 1"));
      QCOMPARE(Joined(List()), QString::number(live->pid()));
    } else {
      QCOMPARE(list, QStringLiteral("list %1").arg(next->pid()));
      QVERIFY(!next->waitForLine(QStringLiteral("first")).isNull());
      QCOMPARE(Joined(List()), QString::number(next->pid()));
    }
  }

  // Segments under the keys that earlier builds used (a QSharedMemory key with its file in TMPDIR,
  // the key of a file in the runtime folder) change nothing: the list is a file, and the
  // instances make no segment.
  void leftoverSegmentsAreIgnored() {
    QSharedMemory foreign(QtLocalPeer::appSessionId(id_));  // its key file goes to this case's TMPDIR
    // System V keys hold 16 bits of the key file's inode: a segment of someone else can already
    // sit under a key, and it serves as the leftover just as well.
    const bool made = foreign.create(16) || (foreign.error() == QSharedMemory::AlreadyExists && foreign.attach());
    QVERIFY2(made, qPrintable(foreign.errorString()));
    const QString keyFile = folders_->runtime + QLatin1Char('/') + QtLocalPeer::appSessionId(id_) + QStringLiteral("-key");
    QFile key(keyFile);
    QVERIFY(key.open(QIODevice::WriteOnly));
    key.close();
    const key_t oldKey = ftok(QFile::encodeName(keyFile).constData(), 'Q');
    const int segment = shmget(oldKey, 16, IPC_CREAT | IPC_EXCL | 0600);
    if (segment >= 0) {
      segments_.push_back(segment);
    } else {
      QCOMPARE(errno, EEXIST);
    }

    Child* first = Launch();
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));
    QCOMPARE(first->firstLine(QStringLiteral("list ")), QStringLiteral("list %1").arg(first->pid()));
    QCOMPARE(first->countContaining(QStringLiteral("Failed to initialize instances shared memory")), 0);
    qint64 second = 0;
    ExpectSignInReturnDelivered(first, &second);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(SegmentsMadeBy({first->pid(), second}), QStringList());
  }

  void foreignListFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaceable");
    QTest::newRow("symbolic link to a file elsewhere") << "symlink" << true;
    QTest::newRow("dangling symbolic link") << "dangling" << true;
    QTest::newRow("mode 0644") << "mode" << true;
    QTest::newRow("second link of a file elsewhere") << "hardlink" << true;
    QTest::newRow("named pipe") << "fifo" << true;
    QTest::newRow("socket") << "socket" << true;
    QTest::newRow("empty folder") << "folder" << true;
    QTest::newRow("list of another size") << "short" << true;
    // Files of another user can only be made by root, as the tests run in CI.
    if (geteuid() == 0) QTest::newRow("file of another user") << "owner" << true;
    QTest::newRow("folder with a file in it") << "full folder" << false;
  }
  // Whatever sits under the list's name is used only when it is this user's private regular
  // file of the list's size. Anything else is replaced (the single instance holds, and nothing
  // outside the runtime folder is touched), or, when it cannot be, the start fails and says why.
  void foreignListFile() {
    QFETCH(QString, kind);
    QFETCH(bool, replaceable);
    const QString path = ListPath();
    const QByteArray name = QFile::encodeName(path);
    const QString outside = folders_->root + QStringLiteral("/outside");
    QByteArray outsideBytes(InstanceList::kBlockSize, '\0');
    InstanceList::Write(outsideBytes.data(), {DeadPid(1), DeadPid(2)});
    {
      QFile file(outside);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(outsideBytes);
    }
    const auto makeFile = [&](mode_t mode, qint64 size) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(QByteArray(size, '\0'));
      file.close();
      QCOMPARE(chmod(name.constData(), mode), 0);
    };
    int listening = -1;
    if (kind == QLatin1String("symlink")) {
      QVERIFY(QFile::link(outside, path));
    } else if (kind == QLatin1String("dangling")) {
      QVERIFY(QFile::link(folders_->root + QStringLiteral("/nowhere"), path));
    } else if (kind == QLatin1String("mode")) {
      makeFile(0644, InstanceList::kBlockSize);
    } else if (kind == QLatin1String("hardlink")) {
      QCOMPARE(chmod(QFile::encodeName(outside).constData(), 0600), 0);
      QCOMPARE(link(QFile::encodeName(outside).constData(), name.constData()), 0);
    } else if (kind == QLatin1String("fifo")) {
      QCOMPARE(mkfifo(name.constData(), 0600), 0);
    } else if (kind == QLatin1String("socket")) {
      listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      openFds_.push_back(listening);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      QVERIFY(static_cast<std::size_t>(name.size()) < sizeof(address.sun_path));
      memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
      QCOMPARE(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    } else if (kind == QLatin1String("folder")) {
      QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("short")) {
      makeFile(0600, 16);
    } else if (kind == QLatin1String("owner")) {
      makeFile(0600, InstanceList::kBlockSize);
      QCOMPARE(chown(name.constData(), 4242, 4242), 0);
    } else if (kind == QLatin1String("full folder")) {
      QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
    }

    Child* first = Launch();
    if (!replaceable) {
      QVERIFY2(first->waitForFinished(), qPrintable(first->output()));
      QCOMPARE(first->process().exitCode(), 2);
      QCOMPARE(first->count(QStringLiteral("refused")), 1);
      QCOMPARE(first->countContaining(QStringLiteral("is a folder and cannot be replaced")), 1);
      QVERIFY(QFileInfo(path + QStringLiteral("/inside")).isDir());
      return;
    }
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));
    QCOMPARE(first->firstLine(QStringLiteral("list ")), QStringLiteral("list %1").arg(first->pid()));
    QCOMPARE(first->countContaining(QStringLiteral("replaced by an empty list")), 1);
    struct stat info {};
    QCOMPARE(lstat(name.constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_mode & 07777, 0600u);
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(info.st_uid, geteuid());
    QCOMPARE(info.st_size, off_t(InstanceList::kBlockSize));
    QFile file(outside);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), outsideBytes);
    QVERIFY(!QFile::exists(folders_->root + QStringLiteral("/nowhere")));

    ExpectSignInReturnDelivered(first);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(Joined(List()), QString::number(first->pid()));
  }

  void unusableLockFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("symbolic link to a file") << "symlink";
    // Files of another user can only be made by root, as the tests run in CI.
    if (geteuid() == 0) QTest::newRow("file of another user") << "owner";
  }
  // A listed instance whose lock file cannot be opened as this user's regular file is not taken
  // for a running instance: the launch says why and starts as the first.
  void unusableLockFile() {
    const QString lockFile = SocketPath(DeadPid(1)) + QStringLiteral("-lockfile");
    const QString outside = folders_->root + QStringLiteral("/outside");
    QFETCH(QString, kind);
    Seed({DeadPid(1)});
    if (kind == QLatin1String("folder")) {
      QVERIFY(QDir().mkdir(lockFile));
    } else {
      QFile file(kind == QLatin1String("symlink") ? outside : lockFile);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.close();
      if (kind == QLatin1String("symlink")) QVERIFY(QFile::link(outside, lockFile));
      if (kind == QLatin1String("owner")) QVERIFY(GiveAway(lockFile));
    }

    Child* next = Launch();
    QVERIFY2(!next->waitForLine(QStringLiteral("first")).isNull(), qPrintable(next->output()));
    QCOMPARE(next->countContaining(QStringLiteral("the lock file cannot be used")), 1);
    QCOMPARE(next->countContaining(QStringLiteral("SET firstPeer")), 0);
    QCOMPARE(Joined(List()), QString::number(next->pid()));
    ExpectSignInReturnDelivered(next);
  }

  void othersInTheWay_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("handOff");
    QTest::newRow("runtime folder writable by other users") << "open runtime" << true;
    // Things of another user can only be made by root, as the tests run in CI.
    if (geteuid() != 0) return;
    QTest::newRow("no runtime folder, another user's file in its place in the temporary folder")
        << "no runtime" << true;
    QTest::newRow("runtime folder of another user") << "foreign runtime" << true;
    QTest::newRow("a folder under the instance's lock name and a listener on its socket name in the temporary folder")
        << "lock name" << true;
    QTest::newRow("a folder with an entry under the instance list's name in the temporary folder") << "list" << true;
    QTest::newRow("the private folder belongs to another user") << "foreign private" << false;
  }
  // What another user may leave in the way when there is no usable runtime folder: the instances
  // use a private folder of this user, or run without the hand-off when there is none. The
  // sign-in return never reaches another user's socket, nothing is put into the shared folders,
  // and every start goes on.
  void othersInTheWay() {
    QFETCH(QString, kind);
    QFETCH(bool, handOff);
    ShareTemporaryFolder();
    const QString tmp = folders_->tmp;
    // Qt's own replacement of a missing or unusable runtime folder, taken by a file.
    const QString qtFallback = tmp + QStringLiteral("/runtime-") + QString::fromLocal8Bit(getpwuid(geteuid())->pw_name);
    {
      QFile file(qtFallback);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (geteuid() == 0) QVERIFY(GiveAway(qtFallback));

    QString otherRuntime;
    if (kind == QLatin1String("foreign runtime") || kind == QLatin1String("open runtime")) {
      otherRuntime = folders_->root + QStringLiteral("/other-run");
      QVERIFY(QDir().mkdir(otherRuntime));
      const bool foreign = kind == QLatin1String("foreign runtime");
      QCOMPARE(chmod(QFile::encodeName(otherRuntime).constData(), foreign ? 0700 : 0777), 0);
      if (foreign) QVERIFY(GiveAway(otherRuntime));
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(otherRuntime));
    } else {
      qunsetenv("XDG_RUNTIME_DIR");
    }
    if (kind == QLatin1String("list")) {
      const QString list = tmp + QLatin1Char('/') + QtLocalPeer::appSessionId(id_) + QStringLiteral("-list");
      QVERIFY(QDir().mkpath(list + QStringLiteral("/inside")));
      QVERIFY(GiveAway(list) && GiveAway(list + QStringLiteral("/inside")));
    } else if (kind == QLatin1String("foreign private")) {
      QVERIFY(QDir().mkdir(PrivateFolder()));
      QCOMPARE(chmod(QFile::encodeName(PrivateFolder()).constData(), 0700), 0);
      QVERIFY(GiveAway(PrivateFolder()));
    }
    // The first instance waits until what is in the way under its own names is ready.
    qputenv("INSTANCE_APP_HOLD", "1");
    Child* first = Launch();
    qunsetenv("INSTANCE_APP_HOLD");
    QCOMPARE(first->waitForLine(QStringLiteral("pid ")), QStringLiteral("pid %1").arg(first->pid()));
    Child* listener = nullptr;
    if (kind == QLatin1String("lock name")) {
      const QString socket = SocketPathIn(tmp, first->pid());
      QVERIFY(QDir().mkdir(socket + QStringLiteral("-lockfile")));
      QVERIFY(GiveAway(socket + QStringLiteral("-lockfile")));
      listener = LaunchAsOtherUser("listen", socket);
      QVERIFY2(!listener->waitForLine(QStringLiteral("listening")).isNull(), qPrintable(listener->output()));
    }
    const QStringList tmpEntries = Entries(tmp);
    const QStringList otherRuntimeEntries = otherRuntime.isEmpty() ? QStringList() : Entries(otherRuntime);
    first->send("go");
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));

    if (handOff) {
      ExpectSignInReturnDelivered(first);
      if (QTest::currentTestFailed()) return;
      struct stat info {};
      QCOMPARE(lstat(QFile::encodeName(PrivateFolder()).constData(), &info), 0);
      QVERIFY(S_ISDIR(info.st_mode));
      QCOMPARE(info.st_mode & 07777, 0700u);
      QVERIFY(shelltest::SocketsIn(PrivateFolder()).contains(SocketPathIn(PrivateFolder(), first->pid())));
    } else {
      // Found by the data folder's lock instead, and nothing is forwarded.
      QCOMPARE(first->countContaining(QStringLiteral("no private folder for the single instance")), 1);
      Child* second = Launch({kDesktopSignInReturn});
      QVERIFY2(second->waitForFinished(), qPrintable(second->output()));
      QCOMPARE(second->count(QStringLiteral("found by the data folder")), 1);
      QCOMPARE(second->count(QStringLiteral("forwarded")), 0);
      QCOMPARE(second->count(QStringLiteral("first")), 0);
      QCOMPARE(second->process().exitCode(), 1);
    }
    if (listener) {
      // The listener reports its connections in order: when this one's report comes first, the
      // launches made none.
      QLocalSocket barrier;
      barrier.connectToServer(SocketPathIn(tmp, first->pid()));
      QVERIFY(barrier.waitForConnected(5000));
      barrier.write("b");
      QVERIFY(barrier.waitForBytesWritten(5000));
      barrier.disconnectFromServer();
      QCOMPARE(listener->waitForLine(QStringLiteral("read ")), QStringLiteral("read 1"));
    }
    QCOMPARE(Entries(tmp), tmpEntries);
    if (!otherRuntime.isEmpty()) QCOMPARE(Entries(otherRuntime), otherRuntimeEntries);
  }

  void noPrivateFolder_data() {
    QTest::addColumn<QString>("inTheWay");      // under the data folder's lock name
    QTest::addColumn<QStringList>("arguments");  // of the later launch
    QTest::addColumn<bool>("released");         // the first instance gave its locks up (restart)
    QTest::addColumn<int>("exitCode");          // of the later launch; -1: it runs as the first

    QTest::newRow("a later launch with a sign-in return") << "" << QStringList{kDesktopSignInReturn} << false << 1;
    QTest::newRow("a later launch without one") << "" << QStringList() << false << 0;
    QTest::newRow("a later launch after the restart hand-over") << "" << QStringList{QStringLiteral("Restart")}
                                                                << true << -1;
    // The lock file is opened as the other lock files are: never through a link.
    QTest::newRow("a symbolic link under the lock's name") << "symlink" << QStringList{kDesktopSignInReturn} << false
                                                          << -1;
  }
  // Without a runtime folder or a private folder in the cache folder, a later launch still finds
  // the running instance, by the flock on a file of the data folder, and ends: with exit code 1 when
  // it carried a sign-in return that it cannot deliver. It does not run as another instance.
  void noPrivateFolder() {
    QFETCH(QString, inTheWay);
    QFETCH(QStringList, arguments);
    QFETCH(bool, released);
    QFETCH(int, exitCode);
    // The runtime folder's path is too long for a local socket in it, and a file takes the private
    // folder's name.
    const QString runtime = folders_->runtime + QLatin1Char('/') + QString(80, QLatin1Char('r'));
    QVERIFY(QDir().mkpath(runtime));
    QCOMPARE(chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    {
      QFile file(PrivateFolder());
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The test program's data folder is named after it.
    const QString lockPath = folders_->data + QStringLiteral("/kovtest_instance_app/") +
                             QtLocalPeer::appSessionId(id_) + QStringLiteral("-running");
    const QString outside = folders_->root + QStringLiteral("/outside");
    if (inTheWay == QLatin1String("symlink")) {
      QVERIFY(QDir().mkpath(QFileInfo(lockPath).path()));
      QVERIFY(QFile::link(outside, lockPath));
    }

    Child* first = Launch();
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));
    QCOMPARE(first->countContaining(QStringLiteral("no private folder for the single instance")), 1);
    if (inTheWay.isEmpty()) {
      QCOMPARE(first->countContaining(QStringLiteral("later launches find this instance by the lock ") + lockPath), 1);
      struct stat info {};
      QCOMPARE(lstat(QFile::encodeName(lockPath).constData(), &info), 0);
      QVERIFY(S_ISREG(info.st_mode));
      QCOMPARE(info.st_mode & 07777, 0600u);
    } else {
      QCOMPARE(first->countContaining(QStringLiteral("later launches cannot find this instance either")), 1);
      QVERIFY(!QFile::exists(outside));
    }
    if (released) {
      first->send("release");
      QVERIFY(!first->waitForLine(QStringLiteral("released")).isNull());
    }

    Child* later = Launch(arguments);
    if (exitCode < 0) {
      QVERIFY2(!later->waitForLine(QStringLiteral("first")).isNull(), qPrintable(later->output()));
      QCOMPARE(later->count(QStringLiteral("found by the data folder")), 0);
    } else {
      QVERIFY2(later->waitForFinished(), qPrintable(later->output()));
      QCOMPARE(later->count(QStringLiteral("found by the data folder")), 1);
      QCOMPARE(later->count(QStringLiteral("first")), 0);
      QCOMPARE(later->process().exitStatus(), QProcess::NormalExit);
      QCOMPARE(later->process().exitCode(), exitCode);
      const QString said = exitCode == 1 ? QStringLiteral("the sign-in return cannot be handed to it")
                                         : QStringLiteral("it cannot be asked to show its window");
      QCOMPARE(later->countContaining(said), 1);
    }
    first->send("ping");
    QVERIFY(!first->waitForLine(QStringLiteral("pong")).isNull());
    QCOMPARE(first->count(QStringLiteral("received:")), 0);
  }

  void otherUserAtTheOtherEnd_data() {
    QTest::addColumn<QString>("end");
    // Processes of another user can only be made by root, as the tests run in CI.
    if (geteuid() != 0) return;
    QTest::newRow("the server is a process of another user") << "server";
    QTest::newRow("a client is a process of another user") << "client";
  }
  // Both ends of a connection check that the other end is a process of this user: a second
  // launch writes nothing to another user's server and does not count it as delivered, and an
  // instance takes no message from another user's client.
  void otherUserAtTheOtherEnd() {
    QFETCH(QString, end);
    ShareTemporaryFolder();
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    const QByteArray socket = QFile::encodeName(SocketPath(first->pid()));

    if (end == QLatin1String("server")) {
      // Another user's listener takes the place of the instance's socket.
      const QString bound = folders_->tmp + QStringLiteral("/other-server");
      Child* listener = LaunchAsOtherUser("listen", bound);
      QVERIFY2(!listener->waitForLine(QStringLiteral("listening")).isNull(), qPrintable(listener->output()));
      QCOMPARE(rename(QFile::encodeName(bound).constData(), socket.constData()), 0);
      Child* second = Launch({kSignInReturn});
      QVERIFY2(second->waitForFinished(), qPrintable(second->output()));
      QCOMPARE(second->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 0"));
      QCOMPARE(second->process().exitCode(), 1);
      QCOMPARE(listener->waitForLine(QStringLiteral("read ")), QStringLiteral("read 0"));
      QCOMPARE(second->countContaining(QStringLiteral("is of user 65534, not of this user: nothing sent")), 1);
      QCOMPARE(first->count(QStringLiteral("received:")), 0);
      return;
    }

    // Another user reaches the instance's socket under a second name.
    const QByteArray alias = QFile::encodeName(folders_->tmp + QStringLiteral("/alias"));
    QCOMPARE(link(socket.constData(), alias.constData()), 0);
    QCOMPARE(chmod(socket.constData(), 0777), 0);
    Child* client = LaunchAsOtherUser("send", QFile::decodeName(alias));
    QVERIFY2(client->waitForFinished(), qPrintable(client->output()));
    QCOMPARE(client->firstLine(QStringLiteral("answer")), QStringLiteral("answer "));
    QTRY_COMPARE_WITH_TIMEOUT(first->countContaining(QStringLiteral("the client is a process of user 65534")), 1, 5000);
    ExpectSignInReturnDelivered(first);
    QCOMPARE(first->count(QStringLiteral("received:")), 1);
  }

  // A flood of local connections that send nothing, under the usual limit of 1,024 open files:
  // the instance keeps a few of them, drops the rest, and still receives the sign-in return.
  void floodOfSilentConnections() {
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    QVERIFY(shelltest::LimitOpenFiles(first->pid(), 1024));
    constexpr int kFlood = 1100;
    const shelltest::SilentConnections flood(SocketPath(first->pid()), kFlood);

    ExpectSignInReturnDelivered(first);
    if (QTest::currentTestFailed()) return;
    QCOMPARE(flood.connected(), kFlood);
    QVERIFY(first->countContaining(QStringLiteral("the oldest is dropped")) >= 1);
    QCOMPARE(first->countContaining(QStringLiteral("stopped listening")), 0);
  }

  // When accepting a connection fails (here: no file descriptor left), the instance says so and
  // listens again as soon as it can.
  void listensAgainAfterAcceptFails() {
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    first->send("hog");
    QVERIFY(!first->waitForLine(QStringLiteral("hogged")).isNull());
    QLocalSocket client;
    client.connectToServer(SocketPath(first->pid()));
    QVERIFY(client.waitForConnected(5000));
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("the local socket server stopped listening")) == 1,
                             10000);
    first->send("unhog");
    QVERIFY(!first->waitForLine(QStringLiteral("unhogged")).isNull());
    QTRY_VERIFY_WITH_TIMEOUT(first->countContaining(QStringLiteral("listening on the local socket again")) == 1, 10000);

    ExpectSignInReturnDelivered(first);
  }

  // A forward that the running instance does not answer ends the second launch with a failure.
  void unansweredForwardFails() {
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    QCOMPARE(kill(static_cast<pid_t>(first->pid()), SIGSTOP), 0);
    Child* second = Launch({QStringLiteral("kovcontroller://login?secret=dG9rZW49dDEmcmVnaW9uPUVV")});
    QVERIFY2(second->waitForFinished(30000), qPrintable(second->output()));
    kill(static_cast<pid_t>(first->pid()), SIGCONT);
    QCOMPARE(second->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 0"));
    QCOMPARE(second->process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->process().exitCode(), 1);
  }

  // Instances end by SIGKILL: twenty starts, each killed, leave no System V segment and no file
  // of their own; the runtime folder holds the list and the running instance's socket and lock.
  void killedRestartsLeaveNothing() {
    QList<qint64> pids;
    for (int i = 0; i < 20; ++i) {
      Child* instance = Launch();
      QVERIFY2(!instance->waitForLine(QStringLiteral("first")).isNull(), qPrintable(instance->output()));
      QCOMPARE(instance->countContaining(QStringLiteral("SET firstPeer")), 0);
      pids << instance->pid();
      instance->End();
    }
    Child* last = Launch();
    QVERIFY(!last->waitForLine(QStringLiteral("first")).isNull());
    pids << last->pid();

    QCOMPARE(SegmentsMadeBy(pids), QStringList());
    const QString socket = QFileInfo(SocketPath(last->pid())).fileName();
    QStringList expected = {QFileInfo(ListPath()).fileName(), socket, socket + QStringLiteral("-lockfile")};
    expected.sort();
    QCOMPARE(Entries(folders_->runtime), expected);
    QCOMPARE(Entries(folders_->tmp), QStringList());
    QCOMPARE(Joined(List()), QString::number(last->pid()));
  }

  // The operating system frees the lock of a killed instance: the next launch is the first.
  void killedInstanceIsNotRunning() {
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    const qint64 killed = first->pid();
    first->End();

    Child* next = Launch();
    QVERIFY2(!next->waitForLine(QStringLiteral("first")).isNull(), qPrintable(next->output()));
    QCOMPARE(next->countContaining(QStringLiteral("SET firstPeer")), 0);
    QCOMPARE(Joined(List()), QString::number(next->pid()));
    QVERIFY(!QFile::exists(SocketPath(killed) + QStringLiteral("-lockfile")));
  }

  // Lock files and the socket live in the runtime folder; the socket is the user's alone.
  void filesInRuntimeFolder() {
    Child* first = Launch();
    QVERIFY(!first->waitForLine(QStringLiteral("first")).isNull());
    const QString socket = SocketPath(first->pid());
    struct stat info {};
    QCOMPARE(lstat(QFile::encodeName(socket).constData(), &info), 0);
    QVERIFY(S_ISSOCK(info.st_mode));
    QCOMPARE(info.st_mode & 077, 0u);
    QVERIFY(QFile::exists(socket + QStringLiteral("-lockfile")));
    // The list's lock file is removed after registration.
    QVERIFY(!QFile::exists(folders_->runtime + QLatin1Char('/') + QtLocalPeer::appSessionId(id_) +
                           QStringLiteral("-instances")));
    const QStringList leftovers = QDir(folders_->tmp).entryList({QStringLiteral("qtsingleapplication-*")},
                                                                 QDir::AllEntries | QDir::System | QDir::Hidden);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
  }

  // Restart hand-over: an instance that released its peer and removed its id is not found by
  // the next launch, which becomes the first instance while the old one still runs.
  void handOverBeforeRestart() {
    Child* old = Launch();
    QVERIFY(!old->waitForLine(QStringLiteral("first")).isNull());
    old->send("release");
    QVERIFY(!old->waitForLine(QStringLiteral("released")).isNull());
    old->send("unregister");
    QCOMPARE(old->waitForLine(QStringLiteral("unregistered")), QStringLiteral("unregistered 1"));
    QVERIFY(!QFile::exists(SocketPath(old->pid())));
    QVERIFY(!QFile::exists(SocketPath(old->pid()) + QStringLiteral("-lockfile")));
    QVERIFY(List().empty());

    Child* copy = Launch({QStringLiteral("Restart")});
    QVERIFY2(!copy->waitForLine(QStringLiteral("first")).isNull(), qPrintable(copy->output()));
    QCOMPARE(Joined(List()), QString::number(copy->pid()));
    old->send("ping");
    QVERIFY(!old->waitForLine(QStringLiteral("pong")).isNull());
    QCOMPARE(old->process().state(), QProcess::Running);
  }

  void framing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("receivedLength");
    QTest::addColumn<QString>("reason");
    QTest::newRow("length 0") << Frame(0, {}) << true << 0 << QString();
    QTest::newRow("longest message") << Frame(65536, QByteArray(65536, 'a')) << true << 65536 << QString();
    QTest::newRow("short body, then silence") << Frame(10, "abc") << false << 0 << "no complete message";
    QTest::newRow("length above the cap") << Frame(65537, "a") << false << 0 << "above 65536";
    QTest::newRow("length of 4 GiB") << Frame(0xFFFFFFFFu, {}) << false << 0 << "above 65536";
    QTest::newRow("connects, sends nothing") << QByteArray() << false << 0 << "no complete message";
  }
  // What reaches a running instance: accepted messages are answered "ack" and emitted once;
  // a bad client is dropped (E line, nothing emitted) and never holds up the instance.
  void framing() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QFETCH(int, receivedLength);
    QFETCH(QString, reason);
    const int deadline = QtLocalPeer::kReceiveDeadlineMs;

    Child* instance = Launch();
    QVERIFY(!instance->waitForLine(QStringLiteral("first")).isNull());

    QLocalSocket client;
    client.connectToServer(SocketPath(instance->pid()));
    QVERIFY(client.waitForConnected(5000));
    client.write(bytes);
    QVERIFY(bytes.isEmpty() || client.waitForBytesWritten(5000));

    if (accepted) {
      QTRY_COMPARE_WITH_TIMEOUT(client.bytesAvailable(), qint64(3), 5000);
      QCOMPARE(client.readAll(), QByteArrayLiteral("ack"));
      const QString line = instance->waitForLine(QStringLiteral("received:"));
      QCOMPARE(line.size() - 9, receivedLength);
      QCOMPARE(instance->count(QStringLiteral("received:")), 1);
      return;
    }

    const QString failure = QStringLiteral("QtLocalPeer: Message reception failed");
    if (reason == QLatin1String("no complete message")) {
      // While the bad client waits for its deadline, the instance answers others at once.
      QLocalSocket other;
      other.connectToServer(SocketPath(instance->pid()));
      QVERIFY(other.waitForConnected(5000));
      other.write(Frame(5, "hello"));
      QTRY_COMPARE_WITH_TIMEOUT(other.bytesAvailable(), qint64(3), 5000);
      QCOMPARE(other.readAll(), QByteArrayLiteral("ack"));
      instance->send("ping");
      QVERIFY(!instance->waitForLine(QStringLiteral("pong")).isNull());
      QCOMPARE(instance->countContaining(failure), 0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(client.state() == QLocalSocket::UnconnectedState, deadline + 5000);
    QVERIFY(client.readAll().isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(instance->countContaining(failure), 1, 5000);
    QCOMPARE(instance->countContaining(reason), 1);
    QVERIFY(instance->indexOf(QStringLiteral("pong")) < instance->indexOf(failure));
    QCOMPARE(instance->count(QStringLiteral("received:")), reason == QLatin1String("no complete message") ? 1 : 0);
    QVERIFY(instance->firstLine(QStringLiteral("received:")).isNull() ||
            instance->firstLine(QStringLiteral("received:")) == QStringLiteral("received:hello"));
  }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "test_single_instance.moc"
