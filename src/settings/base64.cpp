/*
 * Converts bytes to padded Base64 text and back, keeping no state between calls. Encoding regroups
 * three bytes into four 6-bit alphabet positions; decoding maps characters back through SextetOf
 * and rebuilds the bytes. Decoding reports no error: it stops at the first character outside the
 * alphabet and returns what it has gathered.
 */
#include "settings/base64.h"

namespace KOV {
namespace {

// The order must match the offsets in SextetOf, which computes positions instead of searching this
// table.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Position of c in the alphabet, or -1 when c is not part of it.
int SextetOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(const unsigned char* bytes, unsigned int length) {
  std::string out;
  out.reserve(((static_cast<size_t>(length) + 2) / 3) * 4);
  unsigned int i = 0;
  for (; i + 3 <= length; i += 3) {
    // The first byte takes the top bits: "Man" gives 0x4D616E, split into 19, 22, 5 and 46, hence
    // "TWFu".
    const unsigned int v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += kAlphabet[(v >> 6) & 0x3F];
    out += kAlphabet[v & 0x3F];
  }
  const unsigned int rest = length - i;
  if (rest == 1) {
    const unsigned int v = bytes[i] << 16;
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += "==";
  } else if (rest == 2) {
    const unsigned int v = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += kAlphabet[(v >> 18) & 0x3F];
    out += kAlphabet[(v >> 12) & 0x3F];
    out += kAlphabet[(v >> 6) & 0x3F];
    out += '=';
  }
  return out;
}

std::vector<unsigned char> base64_decode(const std::string& text) {
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned int group = 0;
  int count = 0;
  for (const char ch : text) {
    const int sextet = SextetOf(static_cast<unsigned char>(ch));
    if (sextet < 0) break;  // "=" or any character outside the alphabet ends the input
    group = (group << 6) | static_cast<unsigned int>(sextet);
    if (++count == 4) {
      out.push_back(static_cast<unsigned char>((group >> 16) & 0xFF));
      out.push_back(static_cast<unsigned char>((group >> 8) & 0xFF));
      out.push_back(static_cast<unsigned char>(group & 0xFF));
      group = 0;
      count = 0;
    }
  }
  // Two leftover characters carry 12 bits, of which the low 4 are padding: "TQ" gives 1232, and
  // 1232 >> 4 is 77, "M". Three carry 18 bits with 2 of padding. A single one holds too few bits
  // for a byte and is dropped.
  if (count == 2) {
    out.push_back(static_cast<unsigned char>((group >> 4) & 0xFF));
  } else if (count == 3) {
    out.push_back(static_cast<unsigned char>((group >> 10) & 0xFF));
    out.push_back(static_cast<unsigned char>((group >> 2) & 0xFF));
  }
  return out;
}

}  // namespace KOV
