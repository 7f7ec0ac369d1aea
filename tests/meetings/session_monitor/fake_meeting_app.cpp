// A stand-in for a meeting application: it takes a process name with prctl(PR_SET_NAME), holds a
// number of UDP sockets on 127.0.0.1 and, on request, keeps a share of one core busy.
//
//   kov_fake_meeting_app <name> <udp sockets>
//
// Commands on standard input, one per line, each answered with "ok" (or "error") on standard
// output: "udp <n>" holds n sockets, "cpu <percent>" burns that share of one core (0 to 100),
// "quit" ends the program, as does the end of the input or the death of the parent.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_percent{0};
std::atomic<bool> g_quit{false};

bool OpenUdpSocket(std::vector<int>& sockets) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return false;
  }
  sockets.push_back(fd);
  return true;
}

bool HoldSockets(std::vector<int>& sockets, long count) {
  if (count < 0 || count > 1000) return false;
  while (static_cast<long>(sockets.size()) > count) {
    ::close(sockets.back());
    sockets.pop_back();
  }
  while (static_cast<long>(sockets.size()) < count) {
    if (!OpenUdpSocket(sockets)) return false;
  }
  return true;
}

// Busy for percent of every 10 ms slice, asleep for the rest.
void Burn() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(10);
  while (!g_quit) {
    const auto start = Clock::now();
    const auto busy = kSlice * g_percent.load() / 100;
    while (Clock::now() - start < busy) {
    }
    std::this_thread::sleep_until(start + kSlice);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <name> <udp sockets>\n", argv[0]);
    return 2;
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() == 1) return 1;  // the parent is already gone

  std::vector<int> sockets;
  if (!HoldSockets(sockets, std::strtol(argv[2], nullptr, 10))) {
    std::perror("udp sockets");
    return 1;
  }
  // Named last, so that a watcher never sees the name without its sockets. The kernel keeps 15
  // bytes of it.
  if (::prctl(PR_SET_NAME, argv[1], 0, 0, 0) != 0) {
    std::perror("prctl");
    return 1;
  }
  std::thread burner(Burn);
  std::cout << "ok" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream command(line);
    std::string verb;
    long value = -1;
    command >> verb >> value;
    bool ok = false;
    if (verb == "quit") break;
    if (verb == "udp") ok = HoldSockets(sockets, value);
    if (verb == "cpu" && value >= 0 && value <= 100) {
      g_percent = static_cast<int>(value);
      ok = true;
    }
    std::cout << (ok ? "ok" : "error") << std::endl;
  }
  g_quit = true;
  burner.join();
  HoldSockets(sockets, 0);
  return 0;
}
