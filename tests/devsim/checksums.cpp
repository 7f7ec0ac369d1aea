/*
 * Computes both checksums bit by bit, the CRC-16 low bit first and the CRC-8 high bit first.
 */
#include "checksums.h"

namespace kovsim {

uint16_t crc16Accumulate(uint8_t byte, uint16_t crc) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408u) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

uint16_t crc16Mcrf4xx(const uint8_t* data, size_t len, uint16_t crc) {
  for (size_t i = 0; i < len; ++i) crc = crc16Accumulate(data[i], crc);
  return crc;
}

uint8_t crc8Smbus(const uint8_t* data, size_t len, uint8_t crc) {
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) {
      // The cast drops the bit shifted out: from 0, byte 0x01 reaches 0x80 after seven shifts and
      // ends as 0x07.
      crc = (crc & 0x80u) ? static_cast<uint8_t>((crc << 1) ^ 0x07u) : static_cast<uint8_t>(crc << 1);
    }
  }
  return crc;
}

}  // namespace kovsim
