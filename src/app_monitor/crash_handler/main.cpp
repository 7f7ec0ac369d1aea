// kov_crash_handler: started by the application with its end of a socket pair on descriptor 3.
// It waits for the application's crash message, writes the report into the database's
// "pending" folder, uploads it when uploads are on, and ends when the application's end of the
// socket closes. It never outlives the application: end-of-file ends it, and the parent-death
// signal is the backstop.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include "app_monitor/crash_handler/handler_session.h"
#include "app_monitor/crash_monitor/crash_wire.h"
#include "utilities/log/llog.h"

int main(int argc, char** argv) {
  cor::log_to_stderr = true;
  prctl(PR_SET_PDEATHSIG, SIGKILL);

  struct ucred peer {};
  socklen_t size = sizeof(peer);
  if (getsockopt(kiln::wire::kHandlerFd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) {
    LOG(ERROR) << "kov_crash_handler: started without the application's socket";
    return 1;
  }
  // The application ended before the parent-death signal was armed.
  if (getppid() != peer.pid) return 0;

  QCoreApplication app(argc, argv);
  kiln::HandlerSession session(kiln::wire::kHandlerFd, peer.pid);
  QObject::connect(&session, &kiln::HandlerSession::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  session.Start();
  return app.exec();
}
