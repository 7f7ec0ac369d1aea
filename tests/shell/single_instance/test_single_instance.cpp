// Single instance: the session key, the shared list of instance ids, the lock files, and the
// framed message between two processes, driven with the test program kovtest_instance_app in
// a folder tree of its own per test case.
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QLocalSocket>
#include <QSharedMemory>
#include <QtEndian>
#include <QTest>
#include <QProcess>

#include <memory>
#include <vector>

#include "app/single_application/instance_list.h"
#include "app/single_application/qtlocalpeer.h"
#include "app/single_application/qtlockedfile.h"
#include "shell/process_fixture.h"

using KOV::InstanceList;
using KOV::QtLocalPeer;
using shelltest::Child;

namespace {

// Process ids above the kernel's largest pid_max: never a running process.
qint64 DeadPid(int i) { return 5000000 + i; }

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
  QString id_;

  // Starts one launch of the test program with the application id of this case.
  Child* Launch(const QStringList& arguments = {}) {
    qputenv("INSTANCE_APP_ID", id_.toUtf8());
    children_.push_back(std::make_unique<Child>(shelltest::ProgramInBin(QStringLiteral("kovtest_instance_app")), arguments));
    Child* child = children_.back().get();
    child->started();
    return child;
  }

  // System V keys of the files in a folder of this case whose names match the pattern: the
  // shared block's key file in the runtime folder, semaphores' in TMPDIR. The test reads and
  // writes the block directly and never through QSharedMemory: a QSharedMemory takes part in Qt's
  // handling of the block, and would remove what the instances use (and leak what they leave).
  static QList<key_t> IpcKeys(const QString& folder, const QString& pattern) {
    QList<key_t> keys;
    for (const QString& name : QDir(folder).entryList({pattern}, QDir::Files)) {
      keys << ftok(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), 'Q');
    }
    return keys;
  }
  QList<key_t> BlockKeys() const { return IpcKeys(folders_->runtime, QStringLiteral("*-key")); }
  void* AttachBlock(bool readOnly) const {
    const QList<key_t> keys = BlockKeys();
    if (keys.size() != 1) return nullptr;
    const int id = shmget(keys[0], 0, 0);
    if (id < 0) return nullptr;
    void* block = shmat(id, nullptr, readOnly ? SHM_RDONLY : 0);
    return block == reinterpret_cast<void*>(-1) ? nullptr : block;
  }
  // The list of the shared block; {-1} when there is no block.
  std::vector<qint64> List() const {
    void* block = AttachBlock(true);
    if (!block) return {-1};
    std::vector<qint64> pids = InstanceList::Read(block);
    shmdt(block);
    return pids;
  }
  void SetList(const std::vector<qint64>& pids) const {
    void* block = AttachBlock(false);
    QVERIFY(block);
    memset(block, 0, InstanceList::kBlockSize);
    InstanceList::Write(block, pids);
    shmdt(block);
  }
  // A block holding the list before any instance runs, as killed instances leave it.
  void Seed(const std::vector<qint64>& pids) {
    qputenv("INSTANCE_APP_SEED", Joined(pids).toUtf8());
    Child* seeder = Launch();
    qunsetenv("INSTANCE_APP_SEED");
    QVERIFY(seeder->waitForFinished());
    QCOMPARE(seeder->firstLine(QStringLiteral("seeded ")), QStringLiteral("seeded ") + Joined(pids));
  }
  // Removes the block and its semaphore, which instances that were killed leave behind.
  void RemoveIpc() const {
    QList<key_t> blocks = BlockKeys();
    blocks += IpcKeys(folders_->tmp, QStringLiteral("qipc_sharedmemory_*"));
    for (const key_t key : blocks) {
      const int id = shmget(key, 0, 0);
      if (id >= 0) shmctl(id, IPC_RMID, nullptr);
    }
    for (const key_t key : IpcKeys(folders_->tmp, QStringLiteral("qipc_systemsem_*"))) {
      const int id = semget(key, 0, 0);
      if (id >= 0) semctl(id, 0, IPC_RMID);
    }
  }

  QString SocketPath(qint64 pid) const {
    return folders_->runtime + QLatin1Char('/') + QtLocalPeer::appSessionId(id_ + QLatin1Char('-') + QString::number(pid));
  }

 private Q_SLOTS:
  void init() {
    folders_ = std::make_unique<shelltest::IsolatedFolders>();
    QVERIFY(folders_->valid());
    id_ = QStringLiteral("v1.1.0_build7-%1").arg(QString::fromLatin1(QTest::currentTestFunction()));
  }

  void cleanup() {
    for (auto& child : children_) child->End();
    children_.clear();
    RemoveIpc();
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

  // The shared list's key file lives in the runtime folder: a 16-byte block that someone else
  // made under the key of a file in TMPDIR (where any local user can create it) changes nothing.
  void foreignBlockInTmpIsIgnored() {
    QSharedMemory foreign(QtLocalPeer::appSessionId(id_));  // its key file goes to this case's TMPDIR
    // System V keys hold 16 bits of the key file's inode: a block that a killed program left behind
    // can already sit under the new key, and it serves as the foreign block just as well.
    const bool made = foreign.create(16) || (foreign.error() == QSharedMemory::AlreadyExists && foreign.attach());
    QVERIFY2(made, qPrintable(foreign.errorString()));
    QVERIFY(!QDir(folders_->tmp).entryList({QStringLiteral("qipc_sharedmemory_*")}, QDir::Files).isEmpty());

    Child* first = Launch();
    QVERIFY2(!first->waitForLine(QStringLiteral("first")).isNull(), qPrintable(first->output()));
    QCOMPARE(first->countContaining(QStringLiteral("Failed to initialize instances shared memory")), 0);
    const QString url = QStringLiteral("kovcontroller://login?secret=dG9rZW49dDEmcmVnaW9uPUVV");
    Child* second = Launch({url});
    QVERIFY2(second->waitForFinished(), qPrintable(second->output()));
    QCOMPARE(second->firstLine(QStringLiteral("forwarded")), QStringLiteral("forwarded 1"));
    QVERIFY(!first->waitForLine(QStringLiteral("received:")).isNull());
    QCOMPARE(BlockKeys().size(), 1);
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
