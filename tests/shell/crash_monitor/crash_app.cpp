// Test program: starts the crash monitor as main does, with fixed annotations, and crashes on
// request. Core dumps are off (RLIMIT_CORE 0, and the process is made non-dumpable before it
// crashes), so a crash leaves nothing on the machine but the report.
// Arguments: --log-dir <dir> [--collector <base URL, may be empty>] [--ca-file <PEM file>]
// Standard input: "segv" (null write), "abort", "quit" (ends normally).
// Standard output: "started <InitCrashMonitor result> handler <pid, 0 when none>".
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app_monitor/crash_monitor/app_monitor_mgr.h"
#include "app_monitor/crash_monitor/crashpad_client.h"
#include "app_monitor/crash_monitor/crashpad_wrapper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/log/llog.h"

namespace {

void Say(const std::string& line) {
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

void NoCoreFile() {
  prctl(PR_SET_DUMPABLE, 0);
}

__attribute__((noinline, no_sanitize("address", "undefined"))) void WriteThroughNull(volatile int* target) {
  *target = 42;
}

}  // namespace

int main(int argc, char** argv) {
  struct rlimit no_core {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);

  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  QCoreApplication app(argc, argv);

  std::string log_dir;
  const QStringList args = QCoreApplication::arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--log-dir")) log_dir = args[i + 1].toStdString();
    if (args[i] == QLatin1String("--collector")) KOV::CloudHosts::SetForTest(KOV::CloudHost::CrashCollector, args[i + 1]);
    if (args[i] == QLatin1String("--ca-file")) kiln::CrashpadWrapper::SetExtraCaFileForTest(args[i + 1].toStdString());
  }
  cor::LLog::Instance().DupLogToFile(log_dir + "/app.log");

  const std::map<std::string, std::string> annotations{
      {"cor_process_name", "main_process"},
      {"cor_app_version", "Corvane Zorva Controller 1.1.0"},
      {"long_value", std::string(300, 'v')},
  };
  kiln::IAppMonitor* monitor = kiln::CreateOrGetAppMonitor(kiln::kAppMonitorCrash);
  const bool started = monitor && monitor->InitCrashMonitor(true, "main_process", annotations, log_dir);
  Say("started " + std::to_string(started ? 1 : 0) + " handler " + std::to_string(kiln::CrashpadClient::HandlerPid()));

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
    char chunk[64] = {};
    const ssize_t n = read(STDIN_FILENO, chunk, sizeof(chunk) - 1);
    const std::string command(chunk, n > 0 ? static_cast<size_t>(n) : 0);
    if (command.rfind("segv", 0) == 0) {
      NoCoreFile();
      WriteThroughNull(reinterpret_cast<volatile int*>(std::strtoul("0", nullptr, 10)));
    } else if (command.rfind("abort", 0) == 0) {
      NoCoreFile();
      std::abort();
    } else {
      input.setEnabled(false);
      QCoreApplication::quit();
    }
  });
  const int rc = app.exec();
  kiln::DestroyAppMonitor(monitor);
  return rc;
}
