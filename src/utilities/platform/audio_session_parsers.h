// Readers of the monitor's probe texts: which process of an open-files listing is the session's,
// how many of its lines mention "UDP", and the CPU share of a "%cpu" text. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace KOV {

// The pid of the session in an open-files listing (header line, then one line per open file,
// the pid in the second blank-separated field); 0 when there is none.
// - mode 0: the first non-empty line after the header, when it has two fields; otherwise the
//   first later line that contains `marker` and has two fields;
// - any other mode: the first line, the header included, that contains `marker` and has two fields.
// A second field that is not an unsigned decimal number gives 0.
std::uint64_t SelectSessionPid(std::string_view listing, int matchCoreAudioLine, std::string_view marker);

// Lines of the whole listing that contain "UDP" anywhere, each counted once.
std::int32_t CountUdpLines(std::string_view listing);

// A "%cpu" text: leading blanks skipped, the number read in the C locale up to the first
// character that cannot belong to it; 0 for an empty or unreadable text.
double ParseCpuText(std::string_view text);

}  // namespace KOV
