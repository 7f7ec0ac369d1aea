// AES-128-ECB: the published FIPS-197 examples, a differential check against OpenSSL on random
// data, and the refusals.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>

#include "link_test_support.h"
#include "modules/usbcdc/aes.h"

using linktest::Bytes;
using linktest::CaptureStdout;
using linktest::HexBytes;

namespace {

// One published example; the key and both blocks are hex text of 32 digits, which HexBytes() turns
// into 16 bytes.
struct FipsVector {
  const char* name;
  const char* key;
  const char* plain;
  const char* cipher;
};

class AesFipsTest : public ::testing::TestWithParam<FipsVector> {};

TEST_P(AesFipsTest, EnciphersAndDeciphersAsPublished) {
  const Bytes key = HexBytes(GetParam().key);
  const Bytes plain = HexBytes(GetParam().plain);
  const Bytes cipher = HexBytes(GetParam().cipher);
  Bytes out(16, 0);
  ASSERT_EQ(aesEncrypt(key.data(), 16, plain.data(), out.data(), 16), 0);
  EXPECT_EQ(out, cipher);
  // Deciphering starts from the published cipher text and not from the result above, so the two
  // directions are checked independently.
  ASSERT_EQ(aesDecrypt(key.data(), 16, cipher.data(), out.data(), 16), 0);
  EXPECT_EQ(out, plain);
}

INSTANTIATE_TEST_SUITE_P(Fips197, AesFipsTest,
                         ::testing::Values(FipsVector{"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c",
                                                      "3243f6a8885a308d313198a2e0370734",
                                                      "3925841d02dc09fbdc118597196a0b32"},
                                           FipsVector{"AppendixC1", "000102030405060708090a0b0c0d0e0f",
                                                      "00112233445566778899aabbccddeeff",
                                                      "69c4e0d86a7b0430d8cdb78070b4c55a"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AesKeyScheduleTest, MatchesFips197AppendixA1) {
  const Bytes key = HexBytes("2b7e151628aed2a6abf7158809cf4f3c");
  AesKey k{};
  ASSERT_EQ(keyExpansion(key.data(), 16, &k), 0);
  EXPECT_EQ(k.Nr, 10);
  // The schedule has 4 * (10 + 1) = 44 words, and words 0 to 3 are the key itself. Word 4 is
  // therefore the first derived one, 23 the last of round 5 and 43 the last of all.
  EXPECT_EQ(k.eK[4], 0xa0fafe17u);
  EXPECT_EQ(k.eK[23], 0x11f915bcu);
  EXPECT_EQ(k.eK[43], 0xb6630ca6u);
  // The inverse cipher starts with the last round key.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(k.dK[j], k.eK[40 + j]);
  // The round keys are in reverse order, but the four words inside each keep theirs. The first and
  // last are plain copies, which is why these two can be compared directly.
  for (int j = 0; j < 4; ++j) EXPECT_EQ(k.dK[40 + j], k.eK[j]);
}

// Multiplication in the AES field, where a product that overflows eight bits is reduced with
// 0x11b. Doubling 0x57 gives 0xae; doubling that gives 0x15c, reduced to 0x47; then come 0x8e and
// 0x07. Since 0x13 is 0x10 ^ 0x02 ^ 0x01, its product is 0x07 ^ 0xae ^ 0x57 = 0xfe.
TEST(AesGMulTest, ProductsOfFips197Section4) {
  struct Row {
    uint8_t a, b, product;
  };
  for (const Row& row : {Row{0x57, 0x83, 0xc1}, Row{0x57, 0x13, 0xfe}, Row{0x57, 0x02, 0xae}, Row{0x57, 0x04, 0x47},
                         Row{0x57, 0x08, 0x8e}, Row{0x57, 0x10, 0x07}, Row{0x01, 0xab, 0xab}, Row{0x00, 0xff, 0x00}}) {
    EXPECT_EQ(GMul(row.a, row.b), row.product) << int(row.a) << "*" << int(row.b);
    // The product must not depend on the order of the factors.
    EXPECT_EQ(GMul(row.b, row.a), row.product);
  }
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The reference result for the comparison below. The input length must be a multiple of 16,
// because padding is switched off.
Bytes OpenSslEcb(bool encrypt, const Bytes& key, const Bytes& in) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // One spare block, as the cipher update may need more room than the input; the vector is cut to
  // the real length at the end.
  Bytes out(in.size() + 16, 0);
  int len = 0, tail = 0;
  EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0), 1);
  // Must come after the init call and before any data. With padding on, encryption would append a
  // block and decryption would expect padding that the random input does not have.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EXPECT_EQ(EVP_CipherUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail), 1);
  out.resize(static_cast<size_t>(len + tail));
  return out;
}

TEST(AesOpenSslTest, RandomBlocksMatchAes128Ecb) {
  // The fixed seed makes a failure repeatable, and the round number in the message identifies the
  // case.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 400; ++round) {
    // The length runs through 1 to 7 blocks: round 0 uses 16 bytes, round 6 uses 112 and round 7
    // starts again at 16.
    Bytes key(16), in(16 * (1 + round % 7));
    for (auto& b : key) b = static_cast<uint8_t>(byte(rng));
    for (auto& b : in) b = static_cast<uint8_t>(byte(rng));
    Bytes out(in.size());
    ASSERT_EQ(aesEncrypt(key.data(), 16, in.data(), out.data(), static_cast<uint32_t>(in.size())), 0);
    ASSERT_EQ(out, OpenSslEcb(true, key, in)) << "encrypt round " << round;
    // Deciphers the random input itself instead of the cipher text just made; without padding, any
    // whole block can be deciphered.
    ASSERT_EQ(aesDecrypt(key.data(), 16, in.data(), out.data(), static_cast<uint32_t>(in.size())), 0);
    ASSERT_EQ(out, OpenSslEcb(false, key, in)) << "decrypt round " << round;
  }
}

TEST(AesEcbTest, BlocksAreEncipheredIndependently) {
  const Bytes key = HexBytes("000102030405060708090a0b0c0d0e0f");
  Bytes in(112, 0x5A);
  Bytes out(112);
  ASSERT_EQ(aesEncrypt(key.data(), 16, in.data(), out.data(), 112), 0);
  // All seven input blocks are equal, so in ECB mode each output block must repeat the first.
  for (int block = 1; block < 7; ++block) {
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 16, out.begin() + 16 * block)) << block;
  }
  Bytes changed = in;
  // Flips one bit in byte 53, which lies in block 3 (bytes 48 to 63). That block alone may change
  // in the output; chaining between blocks would also alter those behind it.
  changed[3 * 16 + 5] ^= 1;
  Bytes out2(112);
  ASSERT_EQ(aesEncrypt(key.data(), 16, changed.data(), out2.data(), 112), 0);
  for (int block = 0; block < 7; ++block) {
    const bool same = std::equal(out.begin() + 16 * block, out.begin() + 16 * (block + 1), out2.begin() + 16 * block);
    EXPECT_EQ(same, block != 3) << block;
  }
}

TEST(AesEcbTest, ZeroLengthIsAccepted) {
  const Bytes key(16, 1);
  uint8_t in[16] = {0};
  // Sets just the first byte to 0xAA, the one checked below to show that a zero length writes
  // nothing there.
  uint8_t out[16] = {0xAA};
  EXPECT_EQ(aesEncrypt(key.data(), 16, in, out, 0), 0);
  EXPECT_EQ(aesDecrypt(key.data(), 16, in, out, 0), 0);
  EXPECT_EQ(out[0], 0xAA);
}

// One bad call and the line it must print. The flags choose which pointers are passed as null.
struct Refusal {
  const char* name;
  bool null_key;
  uint32_t key_len;
  bool null_in;
  bool null_out;
  uint32_t in_len;
  const char* message;
};

class AesRefusalTest : public ::testing::TestWithParam<std::tuple<Refusal, bool>> {};

TEST_P(AesRefusalTest, RefusesWithoutTouchingOutput) {
  const Refusal& r = std::get<0>(GetParam());
  const bool decrypt = std::get<1>(GetParam());
  // The buffers are longer than the lengths passed from the table, up to 32 for the key and 100
  // for the data, so even a call that failed to refuse would stay within them.
  const Bytes key(32, 7);
  const Bytes in(128, 1);
  Bytes out(128, 0xAA);
  int result = 0;
  const std::string printed = CaptureStdout([&] {
    const uint8_t* k = r.null_key ? nullptr : key.data();
    const uint8_t* i = r.null_in ? nullptr : in.data();
    uint8_t* o = r.null_out ? nullptr : out.data();
    result = decrypt ? aesDecrypt(k, r.key_len, i, o, r.in_len) : aesEncrypt(k, r.key_len, i, o, r.in_len);
  });
  EXPECT_EQ(result, -1);
  // Compares the whole output, so the refusal must print its message once and nothing else.
  EXPECT_EQ(printed, std::string(r.message) + "\n");
  EXPECT_EQ(out, Bytes(128, 0xAA));
}

// Eight refusals times two directions give 16 tests. Each row breaks one rule and keeps the other
// arguments valid, so the message shows which check refused it.
INSTANTIATE_TEST_SUITE_P(
    Refusals, AesRefusalTest,
    ::testing::Combine(::testing::Values(Refusal{"NullKey", true, 16, false, false, 16, "param err."},
                                         Refusal{"NullIn", false, 16, true, false, 16, "param err."},
                                         Refusal{"NullOut", false, 16, false, true, 16, "param err."},
                                         Refusal{"KeyLen15", false, 15, false, false, 16, "keyLen must be 16."},
                                         Refusal{"KeyLen17", false, 17, false, false, 16, "keyLen must be 16."},
                                         Refusal{"KeyLen32", false, 32, false, false, 16, "keyLen must be 16."},
                                         Refusal{"InLen100", false, 16, false, false, 100, "inLen is invalid."},
                                         Refusal{"InLen15", false, 16, false, false, 15, "inLen is invalid."}),
                       ::testing::Bool()),
    [](const auto& info) {
      // The direction is part of the name, because the names within a suite must be unique:
      // NullKeyEncrypt and NullKeyDecrypt.
      return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "Decrypt" : "Encrypt");
    });

TEST(AesKeyExpansionTest, RefusesNullAndOtherKeyLengths) {
  const Bytes key(24, 3);
  AesKey k{};
  int result = 0;
  std::string printed = CaptureStdout([&] { result = keyExpansion(nullptr, 16, &k); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed, "keyExpansion param is NULL\n");
  printed = CaptureStdout([&] { result = keyExpansion(key.data(), 16, nullptr); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed, "keyExpansion param is NULL\n");
  // 24 bytes is a key length that AES itself defines, but this implementation takes 16 alone and
  // repeats the refused length in its message.
  printed = CaptureStdout([&] { result = keyExpansion(key.data(), 24, &k); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(printed, "keyExpansion keyLen = 24, Not support.\n");
}

}  // namespace
