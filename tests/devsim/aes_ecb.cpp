/*
 * Runs AES-128-ECB over whole blocks through one shared routine for both directions. The result is
 * built in a private buffer and copied out at the end, so in and out may overlap and a failed call
 * leaves out untouched.
 */
#include "aes_ecb.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace kovsim {
namespace {

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool run(bool encrypt, const AesKey& key, const uint8_t* in, uint8_t* out, size_t len) {
  if (len % 16 != 0) return false;
  if (len == 0) return true;
  std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return false;
  if (EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1) return false;
  // With padding on, encryption would append a 16-byte block and the length check below would
  // fail. Zero length has already returned true without touching out.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  std::vector<uint8_t> buffer(len + 16);
  int written = 0;
  if (EVP_CipherUpdate(ctx.get(), buffer.data(), &written, in, static_cast<int>(len)) != 1) return false;
  int tail = 0;
  if (EVP_CipherFinal_ex(ctx.get(), buffer.data() + written, &tail) != 1) return false;
  if (static_cast<size_t>(written + tail) != len) return false;
  std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(len), out);
  return true;
}

}  // namespace

bool aes128EcbEncrypt(const AesKey& key, const uint8_t* in, uint8_t* out, size_t len) {
  return run(true, key, in, out, len);
}

bool aes128EcbDecrypt(const AesKey& key, const uint8_t* in, uint8_t* out, size_t len) {
  return run(false, key, in, out, len);
}

}  // namespace kovsim
