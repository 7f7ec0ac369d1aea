// Test program: one launch of a single-instance application, as main starts it. When another
// instance runs, it forwards its arguments (program path first, no separator) and exits 0;
// otherwise it serves and prints every message it receives. Control lines on standard input:
// "ping" (answers "pong"), "release" and "unregister" (the restart hand-over), "hog" (uses up
// every free file descriptor; answers "hogged"), "unhog" (frees them; answers "unhogged"), "quit".
// A forward that was not answered ends it with 1, as main does; a refused instance list with 2.
// Without a private folder, a launch that finds a running instance by the data folder's lock prints
// "found by the data folder" and ends as main does (1 with a sign-in return, else 0).
// Environment: INSTANCE_APP_ID (application id),
// INSTANCE_APP_SEED ("pid,pid,..."): only write that list into the shared list file and end, as
// a killed instance leaves it.
// INSTANCE_APP_HOLD: print "pid <pid>" and wait for a line on standard input before starting.
// INSTANCE_APP_OTHER_USER ("listen" or "send"): another user (run as root, it switches to the user
// 65534) listens on the socket path given as the argument, printing "read <bytes>" for each
// connection when it closes, or sends one framed message to it, printing "answer <reply>".
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QtEndian>

#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/single_application/instance_block.h"
#include "app/single_application/instance_list.h"
#include "app/single_application/qtlocalpeer.h"
#include "app/single_application/qtsingleapplication.h"
#include "main/startup_handlers.h"

namespace {

void Say(const QString& line) {
  const QByteArray bytes = line.toUtf8() + '\n';
  fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
  fflush(stdout);
}

QString ListText(const QString& id) {
  KOV::InstanceBlock memory(KOV::QtSingleApplication::instancesListPath(id));
  if (!memory.OpenExisting(KOV::InstanceList::kBlockSize, true)) return QStringLiteral("none");
  QStringList pids;
  for (const qint64 pid : KOV::InstanceList::Read(memory.data())) pids << QString::number(pid);
  return pids.join(QLatin1Char(','));
}

[[noreturn]] void OtherUser(const QByteArray& action, const char* path) {
  constexpr uid_t kOtherUser = 65534;
  const gid_t group = kOtherUser;
  if (setgroups(1, &group) != 0 || setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0) {
    Say(QStringLiteral("cannot switch the user"));
    _exit(3);
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (strlen(path) >= sizeof(address.sun_path)) _exit(3);
  strcpy(address.sun_path, path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  char buffer[4096];
  if (action == "listen") {
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 16) != 0) {
      Say(QStringLiteral("cannot listen: ") + QString::fromLocal8Bit(strerror(errno)));
      _exit(3);
    }
    Say(QStringLiteral("listening"));
    for (;;) {
      const int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      qint64 total = 0;
      for (ssize_t n; (n = read(client, buffer, sizeof(buffer))) > 0;) total += n;
      close(client);
      Say(QStringLiteral("read %1").arg(total));
    }
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    Say(QStringLiteral("cannot connect: ") + QString::fromLocal8Bit(strerror(errno)));
    _exit(3);
  }
  const QByteArray text = "kovcontroller://login?secret=b3RoZXI";
  QByteArray frame(4, '\0');
  qToBigEndian<quint32>(static_cast<quint32>(text.size()), frame.data());
  frame += text;
  // The instance may drop this client before the message is sent: the send must neither raise
  // SIGPIPE nor end the helper, and what was read (nothing, then) is printed either way.
  const ssize_t sent = send(fd, frame.constData(), static_cast<size_t>(frame.size()), MSG_NOSIGNAL);
  if (sent != frame.size()) Say(QStringLiteral("send failed: ") + QString::fromLocal8Bit(strerror(errno)));
  QByteArray reply;
  for (ssize_t n; (n = read(fd, buffer, sizeof(buffer))) > 0;) reply.append(buffer, n);
  Say(QStringLiteral("answer ") + QString::fromLatin1(reply));
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const QByteArray otherUser = qgetenv("INSTANCE_APP_OTHER_USER");
  if (!otherUser.isEmpty() && argc > 1) OtherUser(otherUser, argv[1]);

  const QString id = qEnvironmentVariable("INSTANCE_APP_ID", QStringLiteral("v1.1.0_build7"));

  const QByteArray seed = qgetenv("INSTANCE_APP_SEED");
  if (!seed.isEmpty()) {
    KOV::InstanceBlock memory(KOV::QtSingleApplication::instancesListPath(id));
    bool created = false;
    if (!memory.Open(KOV::InstanceList::kBlockSize, &created)) return 1;
    std::vector<qint64> pids;
    for (const QByteArray& pid : seed.split(',')) pids.push_back(pid.toLongLong());
    memset(memory.data(), 0, KOV::InstanceList::kBlockSize);
    KOV::InstanceList::Write(memory.data(), pids);
    Say(QStringLiteral("seeded ") + ListText(id));
    _exit(0);
  }

  if (qEnvironmentVariableIsSet("INSTANCE_APP_HOLD")) {
    Say(QStringLiteral("pid %1").arg(getpid()));
    for (char c = 0; read(STDIN_FILENO, &c, 1) == 1 && c != '\n';) {
    }
  }

  KOV::QtSingleApplication app(id, argc, argv);
  if (app.instanceListRefused()) {
    Say(QStringLiteral("refused"));
    return 2;
  }
  Say(QStringLiteral("list ") + ListText(id));

  if (app.isRunning()) {
    QString message;
    for (const QString& argument : QCoreApplication::arguments()) message += argument;
    const bool forwarded = app.sendMessage(message, 5000);
    Say(QStringLiteral("forwarded %1").arg(forwarded ? 1 : 0));
    return forwarded ? 0 : 1;
  }
  if (app.runningWithoutHandOff()) {
    Say(QStringLiteral("found by the data folder"));
    return KOV::EndLaunchWithoutHandOff(QCoreApplication::arguments());
  }

  QObject::connect(&app, &KOV::QtSingleApplication::messageReceived, &app, [](const QString& message, QObject* socket) {
    socket->deleteLater();
    Say(QStringLiteral("received:") + message);
  });

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QByteArray pending;
  std::vector<int> hogged;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
    char chunk[256];
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk));
    if (n <= 0) {
      input.setEnabled(false);
      QCoreApplication::quit();
      return;
    }
    pending.append(chunk, n);
    qsizetype end;
    while ((end = pending.indexOf('\n')) >= 0) {
      const QByteArray command = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      if (command == "ping") {
        Say(QStringLiteral("pong"));
      } else if (command == "release") {
        app.releasePeer();
        Say(QStringLiteral("released"));
      } else if (command == "unregister") {
        Say(QStringLiteral("unregistered %1").arg(app.removeOwnPid() ? 1 : 0));
      } else if (command == "list") {
        Say(QStringLiteral("list ") + ListText(id));
      } else if (command == "hog") {
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) hogged.push_back(fd);
        Say(QStringLiteral("hogged"));
      } else if (command == "unhog") {
        for (const int fd : hogged) close(fd);
        hogged.clear();
        Say(QStringLiteral("unhogged"));
      } else if (command == "quit") {
        QCoreApplication::quit();
      }
    }
  });

  Say(QStringLiteral("first"));
  return app.exec();
}
