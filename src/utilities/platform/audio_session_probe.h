// What the audio-session monitor asks the system: an open-files listing of the processes of one
// name and the recent CPU share of one process. KOV::ProcAudioSessionProbe answers from /proc;
// tests install KOV::FakeAudioSessionProbe.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kov_build_config.h"

namespace KOV {

// The text that marks an audio-library line in the listing of ProcAudioSessionProbe (its FD
// column "mem"; no other column of that listing can hold it between blanks).
inline constexpr std::string_view kAudioLibraryMarker = " mem ";

class AudioSessionProbe {
 public:
  virtual ~AudioSessionProbe() = default;

  // An open-files listing in lsof's layout of every process of this program's user whose command
  // name begins with `name` (cut to the kernel's 15 bytes), in ascending pid order; "" when there
  // is none. With
  // `audioLibraries`, each process also lists its mapped sound-library files under the marker.
  virtual std::string OpenFilesText(const QString& name, bool audioLibraries = false) = 0;

  // The process's recent CPU share in percent as "%.1f" in the C locale; "" when it is gone.
  virtual std::string CpuText(std::uint64_t pid) = 0;
};

// Reads /proc; no program is run. Only processes whose real user id is this program's are listed.
// The listing holds, per process:
// - one "cwd" line (its NAME is the /proc link, not its target, so no path text can look like a
//   socket or library line);
// - one line with "UDP" in the NODE column per open socket whose inode is in net/udp or net/udp6;
// - with audioLibraries, one "mem" line per mapped libpulse, libpipewire or libasound file.
// The COMMAND column is the command name cut to 9 characters; USER is the numeric user id; every
// byte outside printable ASCII, and the blank, is written as \xNN. Columns the readers do not use
// hold "-". Thread-safe.
class ProcAudioSessionProbe : public AudioSessionProbe {
 public:
  // `procRoot`: the proc file system to read; `monotonicSeconds`: the clock of the CPU share
  // (empty: the steady clock).
  explicit ProcAudioSessionProbe(std::string procRoot = "/proc", std::function<double()> monotonicSeconds = {});

  std::string OpenFilesText(const QString& name, bool audioLibraries = false) override;
  // (utime + stime) since the previous call for this process, over the seconds between the two
  // calls; at a process's first call, its lifetime average.
  std::string CpuText(std::uint64_t pid) override;

 private:
  struct CpuSample {
    unsigned long long ticks = 0;       // utime + stime
    unsigned long long startTicks = 0;  // start time: a reused pid is a new process
    double seconds = 0.0;               // clock at the sample
    double share = 0.0;                 // the share given for it
  };

  const std::string root_;
  const std::function<double()> clock_;
  std::mutex mutex_;
  std::unordered_map<std::uint64_t, CpuSample> samples_;
};

#if KOV_TEST_SEAMS
// Answers with texts a test sets, per name and per pid; "" for anything not set.
class FakeAudioSessionProbe : public AudioSessionProbe {
 public:
  void SetOpenFilesText(const QString& name, std::string text);
  void SetCpuText(std::uint64_t pid, std::string text);
  // How often OpenFilesText was asked for `name`, and whether the last ask wanted audio libraries.
  int OpenFilesCalls(const QString& name) const;
  bool LastAskedAudioLibraries(const QString& name) const;

  std::string OpenFilesText(const QString& name, bool audioLibraries = false) override;
  std::string CpuText(std::uint64_t pid) override;

 private:
  mutable std::mutex mutex_;
  std::map<QString, std::string> listings_;
  std::map<std::uint64_t, std::string> cpu_;
  std::map<QString, int> calls_;
  std::map<QString, bool> audioLibraries_;
};
#endif

}  // namespace KOV
