// AES-128-ECB without padding through OpenSSL's EVP interface: the simulator's own cipher.
#pragma once

#include "sim_types.h"

#include <cstddef>
#include <cstdint>

namespace kovsim {

// len must be a multiple of 16; in and out may be the same buffer. Returns false on failure.
bool aes128EcbEncrypt(const AesKey& key, const uint8_t* in, uint8_t* out, size_t len);
bool aes128EcbDecrypt(const AesKey& key, const uint8_t* in, uint8_t* out, size_t len);

}  // namespace kovsim
