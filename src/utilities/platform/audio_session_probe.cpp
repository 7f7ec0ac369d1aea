/*
 * Builds two texts from the proc file system: an open-files listing in lsof's layout and a CPU
 * share in percent. For the listing, a name prefix selects processes, their descriptor links are
 * joined with the UDP tables by inode number, and the lines are appended process by process. For
 * the CPU share, one stat file is read and its tick counters are compared with the sample kept
 * from an earlier call, so the answer depends on the calls before it. That sample map is the only
 * state that changes, and a mutex guards it. Files that vanish during the work leave their part
 * out or give an empty text.
 */
#include "utilities/platform/audio_session_probe.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace KOV {
namespace {

constexpr std::size_t kCommandNameBytes = 15;  // TASK_COMM_LEN - 1
constexpr std::size_t kCommandColumnChars = 9;
constexpr double kShortestCpuWindowSeconds = 0.05;  // a shorter window keeps the previous share
// Samples older than this are dropped on a later CpuText call for whatever pid, so ended processes
// do not pile up in the map. A process asked about again after that gets its lifetime average once
// more.
constexpr double kForgetCpuSampleSeconds = 600.0;

// The whole file, or nothing when it cannot be read.
bool ReadFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::array<char, 4096> buffer{};
  bool ok = true;
  // Files under /proc report no useful size in advance, so the loop reads until the end instead of
  // asking for a length.
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n > 0) {
      out.append(buffer.data(), static_cast<std::size_t>(n));
    } else {
      // Zero is the end of the file and a negative result is an error. After an error `out` may
      // hold a partial text, so callers use it only when the result is true.
      ok = n == 0;
      break;
    }
  }
  ::close(fd);
  return ok;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Accepts a text only when all of it is the number: no leading blank, plus sign or "0x". On false,
// `value` may still have changed: "12a" leaves 12 in it.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Splits at runs of blanks and tabs, so padding gives no empty fields. The views point into the
// text behind `line`, which must outlive them.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A missing line end is npos, the largest value, so the minimum turns it into the end of the
    // text and a last line without '\n' is still visited.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    visit(text.substr(at, end - at));
    at = end + 1;
  }
}

// Printable ASCII stays; the blank and every other byte become \xNN.
std::string Escaped(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and index outside kHex. Byte
    // 0xc3 gives digits 12 and 3, written "\xc3"; a name "a b" becomes "a\x20b" and stays one
    // column.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u > 0x20 && u < 0x7f) {
      out.push_back(c);
    } else {
      out += "\\x";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xf]);
    }
  }
  return out;
}

struct UdpSocket {
  bool ipv6 = false;
  std::string address;  // "local" or "local->remote"
};

// One "hex address:hex port" of net/udp or net/udp6 in lsof's form; "" when unreadable.
std::string SocketAddress(std::string_view field, bool ipv6) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view hex = field.substr(0, colon);
  unsigned port = 0;
  if (!ParseNumber(field.substr(colon + 1), port, 16)) return {};
  // The kernel prints each 32-bit word of the address as a host-order number.
  const std::size_t words = ipv6 ? 4 : 1;
  // Eight hex digits per word: 8 for IPv4, 32 for IPv6. Other lengths are refused before the
  // slices below are taken.
  if (hex.size() != words * 8) return {};
  std::array<unsigned char, 16> bytes{};
  bool any = false;
  for (std::size_t i = 0; i < words; ++i) {
    std::uint32_t word = 0;
    if (!ParseNumber(hex.substr(i * 8, 8), word, 16)) return {};
    // Copying the number's memory restores the network byte order that inet_ntop expects. On a
    // little-endian machine "0100007F" is 0x0100007F, stored as the bytes 7F 00 00 01, which print
    // as 127.0.0.1.
    std::memcpy(bytes.data() + i * 4, &word, 4);
    any = any || word != 0;
  }
  std::string host = "*";
  // An address of zeros only means every local address and keeps the "*", so "00000000:0035"
  // becomes "*:53".
  if (any) {
    char text[INET6_ADDRSTRLEN] = {};
    if (::inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text) == nullptr) return {};
    host = ipv6 ? "[" + std::string(text) + "]" : std::string(text);
  }
  return host + ":" + std::to_string(port);
}

// inode -> socket of net/udp and net/udp6.
std::unordered_map<unsigned long long, UdpSocket> UdpSockets(const std::string& root) {
  std::unordered_map<unsigned long long, UdpSocket> sockets;
  for (const bool ipv6 : {false, true}) {
    std::string table;
    // A table that cannot be read, such as udp6 on a system without IPv6, is skipped and the other
    // one still counts.
    if (!ReadFile(root + (ipv6 ? "/net/udp6" : "/net/udp"), table)) continue;
    bool header = true;
    ForEachLine(table, [&](std::string_view line) {
      if (header) {
        header = false;
        return;
      }
      const std::vector<std::string_view> fields = Fields(line);
      unsigned long long inode = 0;
      // The inode is the tenth column. It is the key that ties a table row to a "socket:[inode]"
      // descriptor link, so a row without a usable one is dropped.
      if (fields.size() < 10 || !ParseNumber(fields[9], inode) || inode == 0) return;
      UdpSocket socket{ipv6, SocketAddress(fields[1], ipv6)};
      const std::string remote = SocketAddress(fields[2], ipv6);
      // Remote port 0 means the socket is not connected, and only the local side is shown. The
      // colon in the comparison keeps ports such as 10 from matching, and a non-empty address has
      // at least three characters, so the subtraction cannot wrap.
      if (!remote.empty() && remote.compare(remote.size() - 2, 2, ":0") != 0) socket.address += "->" + remote;
      // The NAME column must not be empty, even when the addresses were unreadable.
      if (socket.address.empty()) socket.address = "-";
      sockets.emplace(inode, std::move(socket));
    });
  }
  return sockets;
}

struct Process {
  unsigned long long pid = 0;
  std::string comm;
};

// Whether the process was started by this program's user: the real user id of its "Uid:" line.
// The names of every user's processes can be read, and another user's call is not this user's.
bool OwnProcess(const std::string& processDir) {
  std::string status;
  if (!ReadFile(processDir + "/status", status)) return false;
  bool own = false;
  ForEachLine(status, [&own](std::string_view line) {
    constexpr std::string_view kUid = "Uid:";
    if (line.substr(0, kUid.size()) != kUid) return;
    // The line holds the real, effective, saved and file-system ids in that order; the first is
    // compared, so a program that switched its effective user still belongs to whoever started it.
    const std::vector<std::string_view> ids = Fields(line.substr(kUid.size()));
    unsigned long long uid = 0;
    own = !ids.empty() && ParseNumber(ids[0], uid) && uid == ::getuid();
  });
  return own;
}

// This user's processes whose command name begins with `prefix`, by ascending pid.
std::vector<Process> ProcessesNamed(const std::string& root, const std::string& prefix) {
  std::vector<Process> found;
  DirHandle dir(::opendir(root.c_str()));
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir.get())) {
    unsigned long long pid = 0;
    // Only process directories have purely numeric names; "self", "net" and the dot entries drop
    // out here.
    if (!ParseNumber(std::string_view(entry->d_name), pid)) continue;
    const std::string processDir = root + "/" + entry->d_name;
    std::string comm;
    if (!ReadFile(processDir + "/comm", comm)) continue;
    // The kernel ends the name with a line feed, which would otherwise end up in the COMMAND
    // column as "\x0a".
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm.compare(0, prefix.size(), prefix) != 0) continue;
    // Checked after the name, so the larger status file is read for matching processes only.
    if (!OwnProcess(processDir)) continue;
    found.push_back({pid, std::move(comm)});
  }
  // readdir promises no order. Sorting makes the lowest pid come first in the listing, which
  // matters to a reader that takes the first fitting line.
  std::sort(found.begin(), found.end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
  return found;
}

// "major,minor" of a maps "hex:hex" device.
std::string DeviceColumn(std::string_view field) {
  // Maps files write the device in hex and the listing has it in decimal: "fd:01" becomes "253,1".
  const std::size_t colon = field.find(':');
  unsigned major = 0;
  unsigned minor = 0;
  if (colon == std::string_view::npos || !ParseNumber(field.substr(0, colon), major, 16) ||
      !ParseNumber(field.substr(colon + 1), minor, 16)) {
    return "-";
  }
  return std::to_string(major) + "," + std::to_string(minor);
}

// Only the file name counts, by its beginning: "/usr/lib/libpulse.so.0" matches, as does
// "libpulse-simple.so.0", but a directory called libpulse does not.
bool IsSoundLibrary(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  for (const std::string_view prefix : {"libpulse", "libpipewire", "libasound"}) {
    if (base.substr(0, prefix.size()) == prefix) return true;
  }
  return false;
}

// The "mem" lines of the sound libraries mapped into a process, each file once.
void AppendSoundLibraries(std::string& out, const std::string& lead, const std::string& processDir) {
  std::string maps;
  if (!ReadFile(processDir + "/maps", maps)) return;
  // One library usually has several maps lines, one per mapped segment. The views point into
  // `maps`, which lives until the function returns.
  std::vector<std::string_view> seen;
  ForEachLine(maps, [&](std::string_view line) {
    // address perms offset dev inode pathname (the path may hold blanks)
    const std::size_t slash = line.find('/');
    // Anonymous memory and entries such as "[heap]" have no path. The columns before the path hold
    // no slash, so the first slash is where the path starts.
    if (slash == std::string_view::npos) return;
    const std::string_view path = line.substr(slash);
    if (!IsSoundLibrary(path) || std::find(seen.begin(), seen.end(), path) != seen.end()) return;
    seen.push_back(path);
    // Splitting only the part before the path keeps blanks in a file name from adding fields;
    // device and inode are then fields 3 and 4.
    const std::vector<std::string_view> fields = Fields(line.substr(0, slash));
    if (fields.size() < 5) return;
    out += lead + "mem REG " + DeviceColumn(fields[3]) + " - " + std::string(fields[4]) + " " + Escaped(path) + "\n";
  });
}

void AppendUdpSockets(std::string& out, const std::string& lead, const std::string& processDir,
                      const std::unordered_map<unsigned long long, UdpSocket>& sockets) {
  const std::string fdDir = processDir + "/fd";
  DirHandle dir(::opendir(fdDir.c_str()));
  if (!dir) return;  // another user's process: its descriptors are not readable
  std::vector<std::pair<int, std::string>> lines;
  while (const dirent* entry = ::readdir(dir.get())) {
    int fd = 0;
    if (!ParseNumber(std::string_view(entry->d_name), fd)) continue;
    char target[128] = {};
    // readlink writes no terminator, so the returned length marks the end. Longer file paths are
    // cut, which does no harm because only the short socket links are used.
    const ssize_t n = ::readlink((fdDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string_view link(target, static_cast<std::size_t>(n));
    constexpr std::string_view kSocket = "socket:[";
    if (link.substr(0, kSocket.size()) != kSocket || link.back() != ']') continue;
    unsigned long long inode = 0;
    // Takes what lies between the brackets: "socket:[12345]" has 14 characters, less 8 for the
    // prefix and 1 for the "]", leaving the 5 of "12345".
    if (!ParseNumber(link.substr(kSocket.size(), link.size() - kSocket.size() - 1), inode)) continue;
    const auto it = sockets.find(inode);
    // Sockets of other kinds, such as TCP or Unix ones, have inodes that are not in the UDP
    // tables.
    if (it == sockets.end()) continue;
    lines.emplace_back(fd, lead + std::to_string(fd) + "u " + (it->second.ipv6 ? "IPv6 " : "IPv4 ") +
                               std::to_string(inode) + " 0t0 UDP " + it->second.address + "\n");
  }
  // Sorted by the descriptor as a number, so 9 comes before 10, which sorting the text would
  // reverse.
  std::sort(lines.begin(), lines.end());
  for (const auto& line : lines) out += line.second;
}

// to_chars ignores the locale, so the decimal separator is always a point: 12.34 gives "12.3".
std::string ShareText(double share) {
  char text[64] = {};
  const auto result = std::to_chars(text, text + sizeof text, share, std::chars_format::fixed, 1);
  return result.ec == std::errc() ? std::string(text, result.ptr) : std::string("0.0");
}

// Only differences between two readings are used, and this clock does not jump when the system
// time is changed.
double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

ProcAudioSessionProbe::ProcAudioSessionProbe(std::string procRoot, std::function<double()> monotonicSeconds)
    : root_(std::move(procRoot)), clock_(monotonicSeconds ? std::move(monotonicSeconds) : SteadySeconds) {}

std::string ProcAudioSessionProbe::OpenFilesText(const QString& name, bool audioLibraries) {
  std::string prefix = name.toStdString();
  // An empty prefix would match every process of the user.
  if (prefix.empty()) return {};
  // The kernel keeps 15 bytes of a command name: a longer watched name matches its cut form.
  if (prefix.size() > kCommandNameBytes) prefix.resize(kCommandNameBytes);

  const std::vector<Process> processes = ProcessesNamed(root_, prefix);
  if (processes.empty()) return {};
  // Read once and shared by all the processes below; a socket opened after this moment is not
  // listed.
  const auto sockets = UdpSockets(root_);

  std::string out = "COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE NAME\n";
  // Kept apart from the header, so that the result is empty, not a lone header, when all the
  // processes have ended by now.
  std::string body;
  for (const Process& process : processes) {
    const std::string processDir = root_ + "/" + std::to_string(process.pid);
    struct stat info {};
    if (::stat(processDir.c_str(), &info) != 0) continue;  // ended meanwhile
    // The name is cut before it is escaped, so no \xNN is split; the written column can therefore
    // be longer than 9 characters.
    const std::string lead = Escaped(std::string_view(process.comm).substr(0, kCommandColumnChars)) + " " +
                             std::to_string(process.pid) + " " + std::to_string(info.st_uid) + " ";
    // Gives each process at least one line, so its pid can be found even when it has no UDP
    // socket.
    body += lead + "cwd DIR - - - " + Escaped(processDir + "/cwd") + "\n";
    AppendUdpSockets(body, lead, processDir, sockets);
    if (audioLibraries) AppendSoundLibraries(body, lead, processDir);
  }
  return body.empty() ? std::string() : out + body;
}

std::string ProcAudioSessionProbe::CpuText(std::uint64_t pid) {
  std::string stat;
  if (!ReadFile(root_ + "/" + std::to_string(pid) + "/stat", stat)) return {};
  // The command name in parentheses may hold anything; the numbers follow its last ")".
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  const std::vector<std::string_view> fields = Fields(std::string_view(stat).substr(close + 1));
  // fields[0] is the state (field 3 of proc(5)): utime 14, stime 15, starttime 22.
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  unsigned long long start = 0;
  // Field n of the file is at index n - 3 here: 14, 15 and 22 become 11, 12 and 19, hence at least
  // 20 fields.
  if (fields.size() < 20 || !ParseNumber(fields[11], utime) || !ParseNumber(fields[12], stime) ||
      !ParseNumber(fields[19], start)) {
    return {};
  }
  const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
  if (!(ticksPerSecond > 0)) return {};
  const unsigned long long ticks = utime + stime;
  // Read before the lock is taken, so a call that had to wait can hold an older time than the
  // stored sample. Its window is then negative and is treated like one that is too short.
  const double now = clock_();

  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = samples_.begin(); it != samples_.end();) {
    it = now - it->second.seconds > kForgetCpuSampleSeconds ? samples_.erase(it) : std::next(it);
  }
  const auto previous = samples_.find(pid);
  double share = 0.0;
  if (previous != samples_.end() && previous->second.startTicks == start) {
    const double window = now - previous->second.seconds;
    // The stored sample stays as it is, so the window keeps growing over quick repeated calls
    // until it is long enough to measure.
    if (window < kShortestCpuWindowSeconds) return ShareText(previous->second.share);
    // The counters are unsigned: a lower total than before counts as no use instead of wrapping to
    // a huge number.
    const unsigned long long used = ticks >= previous->second.ticks ? ticks - previous->second.ticks : 0;
    // With 100 ticks per second, 50 ticks over 2 seconds are 0.5 / 2 * 100 = 25.0 percent. Several
    // busy threads can push the share above 100.
    share = static_cast<double>(used) / ticksPerSecond / window * 100.0;
  } else {
    std::string uptime;
    double upSeconds = 0.0;
    if (ReadFile(root_ + "/uptime", uptime)) {
      const std::vector<std::string_view> up = Fields(std::string_view(uptime).substr(0, uptime.find('\n')));
      if (!up.empty()) std::from_chars(up[0].data(), up[0].data() + up[0].size(), upSeconds);
    }
    // The start time counts from boot. With an uptime of 1000 s and a start at tick 90000 of 100
    // per second, the lifetime is 100 s, and 500 ticks used give 5.0 percent. An unreadable uptime
    // leaves 0 seconds, so the share stays 0.
    const double lifetime = upSeconds - static_cast<double>(start) / ticksPerSecond;
    if (lifetime > 0) share = static_cast<double>(ticks) / ticksPerSecond / lifetime * 100.0;
  }
  samples_[pid] = CpuSample{ticks, start, now, share};
  return ShareText(share);
}

#if KOV_TEST_SEAMS
void FakeAudioSessionProbe::SetOpenFilesText(const QString& name, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  listings_[name] = std::move(text);
}

void FakeAudioSessionProbe::SetCpuText(std::uint64_t pid, std::string text) {
  std::lock_guard<std::mutex> lock(mutex_);
  cpu_[pid] = std::move(text);
}

int FakeAudioSessionProbe::OpenFilesCalls(const QString& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = calls_.find(name);
  return it == calls_.end() ? 0 : it->second;
}

// False both when the last ask did not want libraries and when the name was never asked for.
bool FakeAudioSessionProbe::LastAskedAudioLibraries(const QString& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = audioLibraries_.find(name);
  return it != audioLibraries_.end() && it->second;
}

std::string FakeAudioSessionProbe::OpenFilesText(const QString& name, bool audioLibraries) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted even when no text is set for the name, so a test can see asks that got an empty
  // answer.
  ++calls_[name];
  audioLibraries_[name] = audioLibraries;
  const auto it = listings_.find(name);
  return it == listings_.end() ? std::string() : it->second;
}

std::string FakeAudioSessionProbe::CpuText(std::uint64_t pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = cpu_.find(pid);
  return it == cpu_.end() ? std::string() : it->second;
}
#endif

}  // namespace KOV
