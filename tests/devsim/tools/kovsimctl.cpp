// Command-line client of the simulator's control socket: sends one command (the arguments,
// joined by blanks) and prints the answer. The socket comes from --socket or KOVSIM_SOCKET.
//   kovsimctl --socket /tmp/kovsim.sock unplug KOVSIM0001 hidraw
//   kovsimctl events KOVSIM0001 100
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  std::string socketPath;
  if (const char* env = std::getenv("KOVSIM_SOCKET")) socketPath = env;
  std::string command;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--socket") == 0 && i + 1 < argc) {
      socketPath = argv[++i];
      continue;
    }
    if (!command.empty()) command += ' ';
    command += argv[i];
  }
  if (socketPath.empty()) {
    std::fprintf(stderr, "usage: kovsimctl [--socket PATH] <command...>   (or set KOVSIM_SOCKET)\n");
    return 2;
  }
  if (command.empty()) command = "help";
  sockaddr_un addr{};
  if (socketPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "kovsimctl: socket path too long\n");
    return 2;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    std::fprintf(stderr, "kovsimctl: cannot connect to %s: %s\n", socketPath.c_str(), std::strerror(errno));
    return 1;
  }
  command += '\n';
  if (::send(fd, command.data(), command.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(command.size())) {
    std::fprintf(stderr, "kovsimctl: send failed\n");
    return 1;
  }
  std::string answer;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  std::fputs(answer.c_str(), stdout);
  return answer.rfind("ok", 0) == 0 ? 0 : 1;
}
