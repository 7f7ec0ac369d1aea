/*
 * Serves a line-based text interface to the simulator on a Unix socket. start() sets up the socket
 * and a wake pipe and launches a thread that takes one client at a time: it reads a line, passes
 * it to runControlCommand, sends the answer and closes the connection. Answers begin with "ok" or
 * "error:", and commands act on the devices of the shared Simulator instance. stop() ends the
 * thread through the pipe before it closes the descriptors.
 */
#include "control.h"

#include <pthread.h>

#include "scenario.h"
#include "simulator.h"

#include <nlohmann/json.hpp>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

namespace kovsim {
namespace {

std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Words are rejoined with single spaces, so runs of whitespace shrink, even inside a JSON string.
// A start beyond the last word gives an empty string.
std::string joinFrom(const std::vector<std::string>& w, size_t from) {
  std::string out;
  for (size_t i = from; i < w.size(); ++i) out += (i > from ? " " : "") + w[i];
  return out;
}

const char* kHelp =
    "list\n"
    "plug <serial> [default|factory|golden|bound]   (a preset: the device model)\n"
    "unplug <serial> [mac|hidraw|<text>]\n"
    "replug <serial> [keep|fresh]\n"
    "reboot <serial>\n"
    "set <serial> <field> <value>    (heartbeat fields; with the device model every state field)\n"
    "state <serial>                  (the device model's state as JSON)\n"
    "script <serial> <cmd> <result>...\n"
    "action <serial> <words...>      (confirm password, wrong password, confirm unbind)\n"
    "faults <serial> toHost|fromHost <json>\n"
    "events <serial> [count]\n"
    "counters <serial>\n"
    "volume <serial> mount|unmount|withhold   (the device model's USB-mode volume, at once;\n"
    "                                withhold: none at the next USB-mode switch)\n"
    "help\n";

// "*" picks the first device, or null if there is none. The pointer carries no ownership, so the
// device must stay alive in the simulator while the command runs.
Device* device(const std::string& serial) {
  Simulator& sim = Simulator::instance();
  if (serial == "*") {
    auto all = sim.devices();
    return all.empty() ? nullptr : all.front().get();
  }
  return sim.find(widen(serial));
}

std::string counterText(const Counters& c) {
  std::ostringstream s;
  s << "reportsFromHost " << c.reportsFromHost << "\nreportsToHost " << c.reportsToHost << "\ncommandsReceived "
    << c.commandsReceived << "\nrepliesSent " << c.repliesSent << "\nheartbeatRequestsEC " << c.heartbeatRequestsEC
    << "\nheartbeatRequestsED " << c.heartbeatRequestsED << "\nheartbeatAnswers " << c.heartbeatAnswers
    << "\nheartbeatPushes " << c.heartbeatPushes << "\nresetRequestsFromHost " << c.resetRequestsFromHost
    << "\nhidOpens " << c.hidOpens << "\nhidCloses " << c.hidCloses << "\ntokenDrops " << c.tokenDrops
    << "\nviolations " << c.totalViolations() << "\n";
  for (const auto& v : c.violations) s << "violation " << v.first << " " << v.second << "\n";
  return s.str();
}

}  // namespace

std::string runControlCommand(const std::string& line) {
  const auto w = words(line);
  if (w.empty() || w[0] == "help") return std::string("ok\n") + kHelp;
  Simulator& sim = Simulator::instance();
  // Number and JSON parsing throw on bad input; the catch turns that into an error answer, since
  // an exception leaving the server thread would end the process.
  try {
    if (w[0] == "list") {
      std::ostringstream s;
      s << "ok\n";
      for (const auto& d : sim.devices()) {
        s << narrowText(d->serial()) << " " << (d->plugged() ? "plugged" : "unplugged") << "\n";
      }
      return s.str();
    }
    if (w.size() < 2) return "error: missing serial\n";
    // Handled before the device lookup because the serial may be new; "*" is therefore taken
    // literally here.
    if (w[0] == "plug") {
      DeviceConfig config;
      config.serial = widen(w[1]);
      if (w.size() > 2) config.initial = DeviceState::preset(w[2]);
      sim.plug(config);
      return "ok\n";
    }
    Device* d = device(w[1]);
    if (!d) return "error: no device " + w[1] + "\n";
    if (w[0] == "unplug") {
      if (w.size() > 2) {
        d->unplug(parseDisconnectText(joinFrom(w, 2)));
      } else {
        d->unplug();
      }
      return "ok\n";
    }
    if (w[0] == "replug") {
      d->replug(w.size() > 2 && w[2] == "keep");
      return "ok\n";
    }
    if (w[0] == "reboot") {
      d->reboot();
      return "ok\n";
    }
    if (w[0] == "set") {
      if (w.size() < 4) return "error: set <serial> <field> <value>\n";
      if (auto device = d->kovModel()) {
        // Lists and objects (networks, scan_list, meeting) come as JSON; everything else as text.
        const std::string value = joinFrom(w, 3);
        // Only a leading bracket or brace makes the value JSON. A value of 55 is handed over as
        // the string "55", not as a number.
        const bool json = !value.empty() && (value[0] == '[' || value[0] == '{');
        device->setFields({{w[2], json ? nlohmann::json::parse(value) : nlohmann::json(value)}});
        return "ok\n";
      }
      auto model = d->linkModel();
      if (!model) return "error: the device's model takes no heartbeat fields\n";
      bool ok = true;
      // The answer is taken from ok, so the lambda must have run by the time updateHeartbeat
      // returns.
      model->updateHeartbeat([&](HeartbeatRecord& r) { ok = setHeartbeatField(r, w[2], joinFrom(w, 3)); });
      return ok ? "ok\n" : "error: unknown field or value\n";
    }
    if (w[0] == "state") {
      auto model = d->kovModel();
      if (!model) return "error: the device has no device model\n";
      return "ok\n" + stateToJson(model->state()).dump(2) + "\n";
    }
    if (w[0] == "script") {
      auto model = d->kovModel();
      if (!model) return "error: the device has no device model\n";
      if (w.size() < 4) return "error: script <serial> <cmd> <result>...\n";
      std::vector<int> results;
      // Base 0 accepts prefixes: 0x10 is 16 and 010 is 8. The command id below is read as decimal.
      for (size_t i = 3; i < w.size(); ++i) results.push_back(std::stoi(w[i], nullptr, 0));
      model->scriptReplies(std::stoi(w[2]), results);
      return "ok\n";
    }
    if (w[0] == "action") {
      std::string detail;
      const bool ok = d->deviceAction(joinFrom(w, 2), &detail);
      return (ok ? "ok\n" : "error: " + (detail.empty() ? std::string("not handled") : detail) + "\n");
    }
    if (w[0] == "volume") {
      auto model = d->kovModel();
      if (!model) return "error: the device has no device model\n";
      if (w.size() < 3 || (w[2] != "mount" && w[2] != "unmount" && w[2] != "withhold")) {
        return "error: volume <serial> mount|unmount|withhold\n";
      }
      if (w[2] == "withhold") {
        model->withholdVolumeAtNextSwitch();
      } else {
        model->setVolumePresent(w[2] == "mount");
      }
      return "ok\n" + model->volumePath() + "\n";
    }
    if (w[0] == "faults") {
      if (w.size() < 4) return "error: faults <serial> toHost|fromHost <json>\n";
      const LinkFaults f = parseFaults(nlohmann::json::parse(joinFrom(w, 3)));
      d->setFaults(w[2] == "toHost" ? Direction::DeviceToHost : Direction::HostToDevice, f);
      return "ok\n";
    }
    if (w[0] == "events") {
      const size_t count = w.size() > 2 ? std::stoul(w[2]) : 50;
      const auto events = d->events();
      std::ostringstream s;
      s << "ok\n";
      // Starts at the last count events: 120 events with count 50 start at index 70. The
      // comparison keeps the unsigned subtraction from wrapping when there are fewer.
      for (size_t i = events.size() > count ? events.size() - count : 0; i < events.size(); ++i) {
        s << events[i].toString() << "\n";
      }
      return s.str();
    }
    if (w[0] == "counters") return "ok\n" + counterText(d->counters());
  } catch (const std::exception& e) {
    return std::string("error: ") + e.what() + "\n";
  }
  return "error: unknown command " + w[0] + "\n";
}

ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(const std::string& path, std::string* error) {
  // Assigning to thread_ while it is still joinable would terminate the process, so a running
  // server is stopped first.
  stop();
  auto fail = [&](const std::string& what) {
    // errno is read before close(), which may overwrite it.
    if (error) *error = what + ": " + std::strerror(errno);
    if (listenFd_ >= 0) ::close(listenFd_);
    listenFd_ = -1;
    return false;
  };
  sockaddr_un addr{};
  // The comparison leaves room for the terminating null that memcpy copies along.
  if (path.size() >= sizeof addr.sun_path) {
    if (error) *error = "socket path too long";
    return false;
  }
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return fail("socket");
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  ::unlink(path.c_str());
  // bind fails if the path exists, so a socket file left behind is unlinked first.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return fail("bind");
  ::chmod(path.c_str(), S_IRUSR | S_IWUSR);
  // Connections are possible only from here on, after the mode has been narrowed to the owner.
  if (::listen(listenFd_, 8) != 0) return fail("listen");
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) return fail("pipe");
  path_ = path;
  // Started last, when both descriptors it polls exist. Linux refuses thread names above 15
  // characters; this one has 14.
  thread_ = std::thread([this] {
    // Named, so that a profile of the host program can tell the simulator's share apart.
    pthread_setname_np(pthread_self(), "kovsim-control");
    serve();
  });
  return true;
}

void ControlServer::stop() {
  // The thread must be joined before the descriptors are closed, or it could poll a number already
  // reused. The join waits for a client being served, and stop() must not be called from that
  // thread.
  if (thread_.joinable()) {
    const char byte = 1;
    (void)!::write(wakePipe_[1], &byte, 1);
    thread_.join();
  }
  for (int* fd : {&listenFd_, &wakePipe_[0], &wakePipe_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

void ControlServer::serve() {
  for (;;) {
    pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before the listener, so a stop request wins over a waiting client.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::string line;
    char buf[512];
    pollfd cfd{client, POLLIN, 0};
    // Ends at a newline, at 4096 bytes or more, at end of input or after 2 seconds of silence.
    // What has arrived is then run even without a newline, and an empty line gets the help text.
    // Other clients wait meanwhile.
    while (line.find('\n') == std::string::npos && line.size() < 4096 && ::poll(&cfd, 1, 2000) > 0) {
      const ssize_t n = ::read(client, buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<size_t>(n));
    }
    const std::string answer = runControlCommand(line.substr(0, line.find('\n')));
    size_t off = 0;
    while (off < answer.size()) {
      // Without MSG_NOSIGNAL, a client that has hung up could kill the whole process with SIGPIPE.
      // Partial sends continue from off.
      const ssize_t n = ::send(client, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    ::close(client);
  }
}

}  // namespace kovsim
