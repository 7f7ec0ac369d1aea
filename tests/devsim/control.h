// Text commands for the simulator ("unplug KOVSIM0001 hidraw", "set KOVSIM0001 battery_level 50",
// "events KOVSIM0001 20", ...) and the Unix-domain socket server that accepts them in the
// preloaded form, one command per connection. "help" lists the commands.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace kovsim {

// Runs one command line against Simulator::instance(); the answer's first line is "ok" or
// "error: <why>", followed by any output.
std::string runControlCommand(const std::string& line);

class ControlServer {
 public:
  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Listens on a new socket at path (an old socket file there is replaced). False on failure.
  bool start(const std::string& path, std::string* error = nullptr);
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  void serve();

  std::string path_;
  int listenFd_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::thread thread_;
};

}  // namespace kovsim
