// Standard base64 (RFC 4648 alphabet): the encoder pads with "=", the decoder is lenient and
// stops at the first "=" or at the first character outside the alphabet.
#pragma once

#include <string>
#include <vector>

namespace KOV {

std::string base64_encode(const unsigned char* bytes, unsigned int length);
std::vector<unsigned char> base64_decode(const std::string& text);

}  // namespace KOV
