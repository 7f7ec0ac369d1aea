// kiln::CrashpadClient: the application side of the crash kit on Linux. It starts the handler
// program over a socket pair and installs the crash signal handlers, which send the crash to
// the handler and wait for its answer before the process dies. The handler and the signal
// handlers belong to the process: destroying a client stops neither.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace kiln {

class CrashpadClient {
 public:
  // How long a crashing process waits for the handler to store (and upload) its report.
  static constexpr int kCrashWaitMs = 5000;

  CrashpadClient() = default;
  ~CrashpadClient() = default;
  CrashpadClient(const CrashpadClient&) = delete;
  CrashpadClient& operator=(const CrashpadClient&) = delete;

  // Starts the handler program and installs the signal handlers. The handler gets its end of
  // the socket pair as descriptor 3 and the start message (database, upload URL, start
  // annotations, extra CA file) over it; it ends when the application's end closes.
  // Once a handler runs, later calls change nothing and return true.
  bool StartHandler(const std::string& handler, const std::string& database, const std::string& metrics_dir,
                    const std::string& url, const std::map<std::string, std::string>& annotations,
                    const std::vector<std::string>& arguments, bool restartable, bool asynchronous_start,
                    const std::vector<std::string>& attachments, const std::string& extra_ca_file);

  // Process id of the running handler, 0 when none was started.
  static pid_t HandlerPid();
};

}  // namespace kiln
