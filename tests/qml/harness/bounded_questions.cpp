#include "bounded_questions.h"

#include <QList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KOV::test {

namespace {

// How long a child may stay silent before it counts as stuck without spending processor time
// (waiting on something that never comes).
constexpr int kSilenceMilliseconds = 30000;

bool WriteAll(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

void SetProcessorBound(int seconds) {
  itimerval bound{};
  bound.it_value.tv_sec = seconds;
  ::setitimer(ITIMER_VIRTUAL, &bound, nullptr);
}

// The child: answers questions first.. in order, a line "<index> <answer>" each; SIGVTALRM (its
// default action ends the process) stops a question that spends its processor time.
[[noreturn]] void Answer(int fd, int first, int count, const std::function<QByteArray(int)>& ask) {
  ::signal(SIGVTALRM, SIG_DFL);
  for (int i = first; i < count; ++i) {
    SetProcessorBound(kQuestionProcessorSeconds);
    const QByteArray answer = ask(i);
    SetProcessorBound(0);
    if (!WriteAll(fd, QByteArray::number(i) + ' ' + answer + '\n')) break;
  }
  ::_exit(0);  // nothing of the test's (buffers, destructors, leak check) runs in the child
}

// Reads everything the child writes until it closes the pipe or stays silent too long.
QByteArray ReadAll(int fd, bool* silent) {
  QByteArray received;
  *silent = false;
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, kSilenceMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      *silent = true;
      return received;
    }
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return received;
    received.append(buffer, n);
  }
}

QString WhyUnanswered(bool silent, int status) {
  if (silent) return QStringLiteral("no answer within %1 s").arg(kSilenceMilliseconds / 1000);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGVTALRM) {
    return QStringLiteral("did not return within %1 s of processor time").arg(kQuestionProcessorSeconds);
  }
  if (WIFSIGNALED(status)) return QStringLiteral("the child ended by signal %1").arg(WTERMSIG(status));
  return QStringLiteral("the child ended with status %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
}

}  // namespace

std::vector<BoundedAnswer> AskBounded(int count, const std::function<QByteArray(int)>& ask) {
  std::vector<BoundedAnswer> answers(static_cast<size_t>(std::max(count, 0)));
  int next = 0;
  while (next < count) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      answers[next].failure = QStringLiteral("no pipe: %1").arg(errno);
      ++next;
      continue;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      Answer(fds[1], next, count, ask);
    }
    ::close(fds[1]);
    if (child < 0) {
      ::close(fds[0]);
      answers[next].failure = QStringLiteral("no child: %1").arg(errno);
      ++next;
      continue;
    }
    bool silent = false;
    const QByteArray received = ReadAll(fds[0], &silent);
    ::close(fds[0]);
    if (silent) ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    QList<QByteArray> lines = received.split('\n');
    lines.removeLast();  // what follows the last line break: nothing, or a line the child did not end
    for (const QByteArray& line : lines) {
      const qsizetype space = line.indexOf(' ');
      if (space < 0) continue;
      const int index = line.left(space).toInt();
      if (index < next || index >= count) continue;
      answers[index].answered = true;
      answers[index].answer = line.mid(space + 1);
      next = index + 1;
    }
    // The question the child was at when it ended got no answer; ask the rest in a new child.
    if (next < count) answers[next++].failure = WhyUnanswered(silent, status);
  }
  return answers;
}

}  // namespace KOV::test
