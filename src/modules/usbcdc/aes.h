// AES-128 block cipher (FIPS-197) in ECB mode: each 16-byte block is enciphered on its own with
// the same key. Protects pc_link payloads once the link key is agreed. Stateless and thread-safe.
#pragma once

#include <cstdint>

constexpr uint32_t AES_BLOCK_SIZE = 16;
constexpr uint32_t AES_128_KEY_SIZE = 16;
constexpr int AES_128_ROUNDS = 10;
constexpr int AES_128_ROUND_KEY_WORDS = 44;

// Round keys of one key: encryption order and decryption (reverse round) order.
struct AesKey {
  uint32_t eK[AES_128_ROUND_KEY_WORDS];
  uint32_t dK[AES_128_ROUND_KEY_WORDS];
  int Nr;
};

// Enciphers / deciphers inLen bytes (a multiple of 16) of in into out, block by block. Returns 0,
// or -1 (with a line on standard output, out untouched) for null buffers, a key length other than
// 16 or a length that is not whole blocks.
int aesEncrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* in, uint8_t* out, uint32_t inLen);
int aesDecrypt(const uint8_t* key, uint32_t keyLen, const uint8_t* in, uint8_t* out, uint32_t inLen);

// Key schedule of a 128-bit key into aesKey; 0, or -1 for a null argument or another key length.
int keyExpansion(const uint8_t* key, uint32_t keyLen, AesKey* aesKey);

// The FIPS-197 steps on one 4x4 state (state[row][column]).
void loadStateArray(uint8_t (*state)[4], const uint8_t* in);
void storeStateArray(uint8_t (*state)[4], uint8_t* out);
void addRoundKey(uint8_t (*state)[4], const uint32_t* key);
void subBytes(uint8_t (*state)[4]);
void invSubBytes(uint8_t (*state)[4]);
void shiftRows(uint8_t (*state)[4]);
void invShiftRows(uint8_t (*state)[4]);
void mixColumns(uint8_t (*state)[4]);
void invMixColumns(uint8_t (*state)[4]);
uint8_t GMul(uint8_t a, uint8_t b);
