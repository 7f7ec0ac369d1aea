// Table-free checksums of the device link: CRC-16/MCRF4XX (the MAVLink X.25 checksum) and
// CRC-8/SMBUS (the status record's checksum).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovsim {

// One byte into a running CRC-16/MCRF4XX (poly 0x1021 reflected, init 0xFFFF, no final XOR).
uint16_t crc16Accumulate(uint8_t byte, uint16_t crc);
uint16_t crc16Mcrf4xx(const uint8_t* data, size_t len, uint16_t crc = 0xFFFF);

// CRC-8/SMBUS: poly 0x07, init 0, no reflection, no final XOR.
uint8_t crc8Smbus(const uint8_t* data, size_t len, uint8_t crc = 0);

}  // namespace kovsim
