/*
 * Formats printf-style arguments into strings of whatever length the result needs. The variadic
 * functions wrap their arguments in a va_list and leave the work to StringAppendV, which tries a
 * stack buffer first and allocates only for longer text.
 */
#include "utilities/log/string_printf.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace cor {

void StringAppendV(std::string* dst, const char* format, va_list ap) {
  char space[1024];
  va_list backup;
  // vsnprintf uses up the list it is given, so each pass works on its own copy and ap stays fresh
  // for the second.
  va_copy(backup, ap);
  const int result = vsnprintf(space, sizeof(space), format, backup);
  va_end(backup);
  if (result < 0) return;
  // The result excludes the NUL: 1023 characters fit in the 1024 bytes, while 1024 take the second
  // pass with a buffer of 1025.
  if (result < static_cast<int>(sizeof(space))) {
    dst->append(space, static_cast<size_t>(result));
    return;
  }
  const int length = result + 1;
  std::unique_ptr<char[]> buf(new char[static_cast<size_t>(length)]);
  va_copy(backup, ap);
  const int second = vsnprintf(buf.get(), static_cast<size_t>(length), format, backup);
  va_end(backup);
  if (second >= 0 && second < length) dst->append(buf.get(), static_cast<size_t>(second));
}

std::string StringPrintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string result;
  StringAppendV(&result, format, ap);
  va_end(ap);
  return result;
}

const std::string& SStringPrintf(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  // Cleared before formatting, so no argument may point into dst.
  dst->clear();
  StringAppendV(dst, format, ap);
  va_end(ap);
  return *dst;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  StringAppendV(dst, format, ap);
  va_end(ap);
}

namespace {
constexpr int kMaxArgs = 32;
}

std::string StringPrintfVector(const char* format, const std::vector<std::string>& v) {
  if (v.size() > static_cast<size_t>(kMaxArgs)) {
    fprintf(stderr,
            "StringPrintfVector currently only supports up to %d arguments. Feel free to add support for more if you "
            "need it.\n",
            kMaxArgs);
    abort();
  }
  const char* a[kMaxArgs];
  for (size_t i = 0; i < v.size(); ++i) a[i] = v[i].c_str();
  // Fills the unused slots, because the call below passes all 32 whatever the format uses.
  for (int i = static_cast<int>(v.size()); i < kMaxArgs; ++i) a[i] = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  return StringPrintf(format, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13],
                      a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24], a[25], a[26], a[27],
                      a[28], a[29], a[30], a[31]);
#pragma GCC diagnostic pop
}

}  // namespace cor
