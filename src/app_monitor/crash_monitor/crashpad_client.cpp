/*
 * Starts the crash handler process and, when this process crashes, sends it the details over a
 * socket pair. StartHandler spawns the program, sends the start message, and only then stores the
 * socket in g_fd and installs the signal handlers. On a crash, HandleCrashSignal gathers the
 * stack, the signal info and the already serialised annotations, waits a limited time for the
 * answer, and then lets the default action end the process. The signal handler shares state with
 * the rest through atomics, since it may interrupt any thread and must not take a lock.
 */
#include "app_monitor/crash_monitor/crashpad_client.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <cstring>

#include "app_monitor/crash_monitor/crash_annotations.h"
#include "app_monitor/crash_monitor/crash_wire.h"
#include "app_monitor/crash_monitor/kit_log.h"

extern char** environ;

namespace kiln {

namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kAltStackSize = 64 * 1024;

// -1 means that no handler has been started. Once set, the socket stays open until the process
// ends, because closing it would end the handler.
std::atomic<int> g_fd{-1};
std::atomic<pid_t> g_pid{0};
// Set by the first crashing thread and not reset, as the process does not survive the report.
std::atomic<int> g_crashing{0};
// Static memory, so that the stack is there before an overflow happens and needs no allocation.
alignas(16) char g_alt_stack[kAltStackSize];

// ---- Signal context: only async-signal-safe calls below this line up to the handler's end ----

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed socket into an EPIPE error; a SIGPIPE could end the
    // process before the crash signal does. send() may take only part of the data, hence the loop.
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

long long NowMs() {
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until the handler answers, closes the socket, or the time is up.
void WaitForAnswer(int fd, int timeout_ms) {
  // The deadline is fixed once, so interruptions do not prolong the wait: of 5000 ms, a poll
  // interrupted after 1200 ms leaves 3800 ms. The monotonic clock keeps this right when the wall
  // clock is changed.
  const long long deadline = NowMs() + timeout_ms;
  for (;;) {
    const long long left = deadline - NowMs();
    if (left <= 0) return;
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLIN;
    const int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    uint8_t answer = 0;
    const ssize_t n = read(fd, &answer, 1);
    if (n < 0 && errno == EINTR) continue;
    // The byte's value is not examined: an answer, a closed socket and a read error all end the
    // wait.
    return;
  }
}

void SendCrash(int fd, int signo, const siginfo_t* info) {
  void* frames[wire::kMaxFrames];
  const int frame_count = backtrace(frames, static_cast<int>(wire::kMaxFrames));
  const uint8_t* annotations = nullptr;
  std::size_t annotations_size = 0;
  CrashAnnotations::Serialized(&annotations, &annotations_size);

  // Room for the head, the fixed part and the most frames: 12 + 40 + 128 * 8 = 1076 bytes. The
  // annotations are left out and sent straight from their static buffer, which saves a copy on a
  // stack that may be small.
  uint8_t message[wire::kHeadSize + wire::kCrashFixedSize + wire::kMaxFrames * wire::kFrameSize];
  const std::size_t frames_size = static_cast<std::size_t>(frame_count > 0 ? frame_count : 0) * wire::kFrameSize;
  // The length leaves out the head: 10 frames and 100 bytes of annotations give 40 + 80 + 100 =
  // 220.
  const std::size_t payload = wire::kCrashFixedSize + frames_size + annotations_size;
  wire::PutHead(message, wire::kTypeCrash, static_cast<uint32_t>(payload));
  uint8_t* fixed = message + wire::kHeadSize;
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  wire::PutU32(fixed + wire::kCrashSignal, static_cast<uint32_t>(signo));
  wire::PutU32(fixed + wire::kCrashCode, static_cast<uint32_t>(info ? info->si_code : 0));
  wire::PutU32(fixed + wire::kCrashPid, static_cast<uint32_t>(getpid()));
  wire::PutU32(fixed + wire::kCrashTid, static_cast<uint32_t>(syscall(SYS_gettid)));
  wire::PutU64(fixed + wire::kCrashAddress, reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr));
  wire::PutU64(fixed + wire::kCrashTime, static_cast<uint64_t>(now.tv_sec));
  wire::PutU32(fixed + wire::kCrashFrameCount, static_cast<uint32_t>(frame_count > 0 ? frame_count : 0));
  wire::PutU32(fixed + wire::kCrashAnnotationSize, static_cast<uint32_t>(annotations_size));
  for (int i = 0; i < frame_count; ++i) {
    wire::PutU64(fixed + wire::kCrashFixedSize + static_cast<std::size_t>(i) * wire::kFrameSize,
                 reinterpret_cast<uintptr_t>(frames[i]));
  }
  if (!WriteAll(fd, message, wire::kHeadSize + wire::kCrashFixedSize + frames_size)) return;
  // A stream socket has no message borders, so this second write simply continues the payload
  // whose full length the head has announced.
  if (annotations_size > 0 && !WriteAll(fd, annotations, annotations_size)) return;
  WaitForAnswer(fd, CrashpadClient::kCrashWaitMs);
}

void HandleCrashSignal(int signo, siginfo_t* info, void* /*context*/) {
  const int saved_errno = errno;
  // exchange() returns the previous value, so just one thread sees 0 and reports, even when
  // several crash at once.
  if (g_crashing.exchange(1) == 0) {
    const int fd = g_fd.load();
    if (fd >= 0) SendCrash(fd, signo, info);
  } else {
    // Another thread is reporting its crash; it ends the process when done.
    for (;;) pause();
  }
  // Back to the default action and raise again: the signal is blocked while this handler runs,
  // so it is delivered (and ends the process) as soon as the handler returns.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signo, &dfl, nullptr);
  // tgkill names this very thread. A signal sent to the whole process could be taken by another
  // thread that does not block it.
  syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signo);
  errno = saved_errno;
}

// ---- End of the signal context ----

bool InstallSignalHandlers() {
  // An alternate stack for the thread that starts the handler (the GUI thread), so that a stack
  // overflow can still be reported. A stack that is already there and large enough is kept.
  stack_t current {};
  // The alternate stack belongs to the calling thread alone; other threads need their own to
  // report an overflow. If setting it fails, the handlers are still installed and run on the
  // normal stack.
  if (sigaltstack(nullptr, &current) == 0 && ((current.ss_flags & SS_DISABLE) || current.ss_size < kAltStackSize)) {
    stack_t stack {};
    stack.ss_sp = g_alt_stack;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    if (sigaltstack(&stack, nullptr) != 0) KIT_LOG(WARNING) << "sigaltstack failed: " << std::strerror(errno);
  }
  // backtrace() loads the unwinder on its first call; do that now, not in a signal handler.
  void* warm[4];
  backtrace(warm, 4);

  bool ok = true;
  for (const int signo : kCrashSignals) {
    struct sigaction action {};
    action.sa_sigaction = HandleCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // One failed signal does not stop the loop: the remaining ones are still installed, and the
    // result tells that the set is incomplete.
    if (sigaction(signo, &action, nullptr) != 0) {
      KIT_LOG(ERROR) << "sigaction " << signo << " failed: " << std::strerror(errno);
      ok = false;
    }
  }
  return ok;
}

// Puts the head and the JSON payload into one buffer. The length is the byte count of the
// serialised UTF-8 text, so the JSON has to be built before the head is filled in.
QByteArray StartMessage(const std::string& database, const std::string& url,
                        const std::map<std::string, std::string>& annotations, const std::string& extra_ca_file) {
  QJsonObject start;
  start.insert(QStringLiteral("database"), QString::fromStdString(database));
  start.insert(QStringLiteral("url"), QString::fromStdString(url));
  start.insert(QStringLiteral("ca_file"), QString::fromStdString(extra_ca_file));
  QJsonObject start_annotations;
  for (const auto& [key, value] : annotations) {
    start_annotations.insert(QString::fromStdString(key), QString::fromStdString(value));
  }
  start.insert(QStringLiteral("annotations"), start_annotations);
  const QByteArray payload = QJsonDocument(start).toJson(QJsonDocument::Compact);
  QByteArray message(static_cast<qsizetype>(wire::kHeadSize), '\0');
  wire::PutHead(reinterpret_cast<uint8_t*>(message.data()), wire::kTypeStart, static_cast<uint32_t>(payload.size()));
  return message + payload;
}

}  // namespace

pid_t CrashpadClient::HandlerPid() { return g_pid.load(); }

bool CrashpadClient::StartHandler(const std::string& handler, const std::string& database,
                                  const std::string& /*metrics_dir*/, const std::string& url,
                                  const std::map<std::string, std::string>& annotations,
                                  const std::vector<std::string>& /*arguments*/, bool /*restartable*/,
                                  bool /*asynchronous_start*/, const std::vector<std::string>& /*attachments*/,
                                  const std::string& extra_ca_file) {
  // The failure paths below leave g_fd at -1, so a later call can try again after a failed start.
  if (g_fd.load() >= 0) return true;

  int fds[2];
  // Close-on-exec keeps both ends out of other programs that this process starts; a stray copy of
  // own_end would keep the handler from noticing that this process is gone.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    KIT_LOG(ERROR) << "socketpair failed: " << std::strerror(errno);
    return false;
  }
  const int own_end = fds[0];
  // The handler's end must not sit on descriptor 3 already (dup2 onto itself keeps close-on-exec).
  const int handler_end = fcntl(fds[1], F_DUPFD_CLOEXEC, wire::kHandlerFd + 1);
  close(fds[1]);
  if (handler_end < 0) {
    KIT_LOG(ERROR) << "fcntl failed: " << std::strerror(errno);
    close(own_end);
    return false;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 gives the child a descriptor 3 without close-on-exec, so it survives the exec; the next
  // action closes everything from 4 up.
  posix_spawn_file_actions_adddup2(&actions, handler_end, wire::kHandlerFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, wire::kHandlerFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t mask;
  sigemptyset(&mask);
  // The signal mask and ignored signals would pass to the child. It therefore starts with an empty
  // mask, and the same variable, refilled with every signal, then resets all dispositions to the
  // default.
  posix_spawnattr_setsigmask(&attributes, &mask);
  sigfillset(&mask);
  posix_spawnattr_setsigdefault(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program = handler;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, handler.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy closed, the handler holds the only other end, so if it dies, a waiting
  // WaitForAnswer sees the closed socket at once instead of using up its time.
  close(handler_end);
  // posix_spawn returns the error number itself, so the message uses that value rather than errno.
  if (spawned != 0) {
    KIT_LOG(ERROR) << "failed to start " << handler << ": " << std::strerror(spawned);
    close(own_end);
    return false;
  }

  const QByteArray start = StartMessage(database, url, annotations, extra_ca_file);
  if (!WriteAll(own_end, reinterpret_cast<const uint8_t*>(start.constData()), static_cast<std::size_t>(start.size()))) {
    KIT_LOG(ERROR) << "the crash handler did not take its start message: " << std::strerror(errno);
    close(own_end);
    return false;
  }
  g_pid.store(pid);
  // Stored before the signal handlers go in, so that HandleCrashSignal finds a socket from the
  // first crash on.
  g_fd.store(own_end);
  return InstallSignalHandlers();
}

}  // namespace kiln
