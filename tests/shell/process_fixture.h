// Test support for tests that start programs: a folder tree per test case (TMPDIR,
// XDG_RUNTIME_DIR with mode 0700, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, HOME) put into this process's
// environment so that started programs inherit it, started programs whose output is collected
// line by line, helpers that find, wait for and end processes by their pid, and a flood of
// silent local connections.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace shelltest {

// Makes this process the reaper of orphaned descendants (a crash handler whose application
// died), so that their end can be observed and nothing is left behind.
inline void BecomeSubreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

// True when the process has ended: reaped here, or gone (or a zombie) elsewhere.
inline bool ProcessGone(qint64 pid) {
  if (pid <= 0) return true;
  int status = 0;
  const pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == static_cast<pid_t>(pid)) return true;
  if (r == 0) return false;
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return true;
  const QByteArray text = stat.readAll();
  const qsizetype close = text.lastIndexOf(')');
  return close < 0 || text.size() < close + 3 || text[close + 2] == 'Z' || text[close + 2] == 'X';
}

// Ends a process by its pid and reaps it when it is a child of this one.
inline void EndProcess(qint64 pid) {
  if (pid <= 0 || ProcessGone(pid)) return;
  kill(static_cast<pid_t>(pid), SIGKILL);
  (void)QTest::qWaitFor([pid]() { return ProcessGone(pid); }, 5000);
}

// Live processes whose parent is `parent`, from /proc.
inline QList<qint64> ChildrenOf(qint64 parent) {
  QList<qint64> children;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) continue;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() > 1 && fields[0] != "Z" && fields[1].toLongLong() == parent) children << pid;
  }
  return children;
}

// The folders of one test case, set in this process's environment until destroyed. The root is
// short (under /tmp), because a local socket's path must fit in 107 bytes.
class IsolatedFolders {
 public:
  IsolatedFolders() : dir_(QStringLiteral("/tmp/kovt-XXXXXX")) {
    root = dir_.path();
    tmp = root + QStringLiteral("/tmp");
    runtime = root + QStringLiteral("/run");
    data = root + QStringLiteral("/data");
    config = root + QStringLiteral("/config");
    cache = root + QStringLiteral("/cache");
    home = root + QStringLiteral("/home");
    for (const QString& path : {tmp, runtime, data, config, cache, home}) QDir().mkpath(path);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const char* names[] = {"TMPDIR", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"};
    const QString values[] = {tmp, runtime, data, config, cache, home};
    for (int i = 0; i < 6; ++i) {
      saved_.emplace_back(names[i], qgetenv(names[i]));
      qputenv(names[i], values[i].toUtf8());
    }
  }
  ~IsolatedFolders() {
    for (const auto& [name, value] : saved_) qputenv(name, value);
  }
  bool valid() const { return dir_.isValid(); }

  QString root, tmp, runtime, data, config, cache, home;

 private:
  QTemporaryDir dir_;
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

// A started program whose standard output and error are collected as lines.
class Child {
 public:
  Child(const QString& program, const QStringList& arguments) {
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, [this]() { Collect(); });
    process_.start(program, arguments);
  }
  ~Child() { End(); }

  bool started() {
    const bool ok = process_.waitForStarted(10000);
    pid_ = process_.processId();
    return ok;
  }
  qint64 pid() const { return pid_; }
  QProcess& process() { return process_; }

  // Waits until a line starting with `prefix` has been printed; returns it (empty on time-out).
  QString waitForLine(const QString& prefix, int timeoutMs = 10000) {
    QString found;
    (void)QTest::qWaitFor([&]() {
      found = firstLine(prefix);
      return !found.isNull();
    }, timeoutMs);
    return found;
  }
  bool waitForFinished(int timeoutMs = 10000) {
    return QTest::qWaitFor([this]() { return process_.state() == QProcess::NotRunning; }, timeoutMs);
  }
  QString firstLine(const QString& prefix) {
    Collect();
    for (const QString& line : lines_) {
      if (line.startsWith(prefix)) return line;
    }
    return QString();
  }
  int count(const QString& prefix) {
    Collect();
    int n = 0;
    for (const QString& line : lines_) n += line.startsWith(prefix) ? 1 : 0;
    return n;
  }
  int countContaining(const QString& part) {
    Collect();
    int n = 0;
    for (const QString& line : lines_) n += line.contains(part) ? 1 : 0;
    return n;
  }
  // Index of the first line containing `part`, -1 when none.
  int indexOf(const QString& part) {
    Collect();
    for (int i = 0; i < lines_.size(); ++i) {
      if (lines_[i].contains(part)) return i;
    }
    return -1;
  }
  QString output() {
    Collect();
    return lines_.join(QLatin1Char('\n')) + QLatin1Char('\n') + QString::fromUtf8(partial_);
  }
  void send(const QByteArray& line) {
    process_.write(line + '\n');
    process_.waitForBytesWritten(5000);
  }
  void End() {
    if (process_.state() != QProcess::NotRunning) {
      kill(static_cast<pid_t>(pid_), SIGKILL);
      process_.waitForFinished(10000);
    }
  }

 private:
  void Collect() {
    partial_.append(process_.readAll());
    qsizetype end;
    while ((end = partial_.indexOf('\n')) >= 0) {
      lines_ << QString::fromUtf8(partial_.left(end));
      partial_.remove(0, end + 1);
    }
  }

  QProcess process_;
  QStringList lines_;
  QByteArray partial_;
  qint64 pid_ = 0;
};

// Local connections to the socket at `path` that never send anything, held open until destroyed.
// Each connect waits while the server's backlog is full (30 s at most).
class SilentConnections {
 public:
  SilentConnections(const QString& path, int count) {
    // This process must be able to hold them all.
    rlimit own{};
    getrlimit(RLIMIT_NOFILE, &own);
    const rlim_t wanted = static_cast<rlim_t>(count) + 256;
    if (own.rlim_cur < wanted) {
      own.rlim_cur = std::min(own.rlim_max, wanted);
      setrlimit(RLIMIT_NOFILE, &own);
    }
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::min(sizeof(address.sun_path) - 1, std::size_t(name.size())));
    for (int i = 0; i < count; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      fds_.push_back(fd);
      const timeval bound{30, 0};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) ++connected_;
    }
  }
  ~SilentConnections() {
    for (const int fd : fds_) close(fd);
  }
  SilentConnections(const SilentConnections&) = delete;
  SilentConnections& operator=(const SilentConnections&) = delete;

  // How many connects succeeded.
  int connected() const { return connected_; }

 private:
  std::vector<int> fds_;
  int connected_ = 0;
};

// Sets the limit of open files of a running process (soft and hard).
inline bool LimitOpenFiles(qint64 pid, rlim_t limit) {
  const rlimit value{limit, limit};
  return prlimit(static_cast<pid_t>(pid), RLIMIT_NOFILE, &value, nullptr) == 0;
}

// The local sockets in a folder.
inline QStringList SocketsIn(const QString& folder) {
  QStringList sockets;
  for (const QString& name : QDir(folder).entryList(QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
    struct stat info {};
    const QString path = folder + QLatin1Char('/') + name;
    if (lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode)) sockets << path;
  }
  return sockets;
}

inline QString ProgramInBin(const QString& name) { return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name; }

}  // namespace shelltest
