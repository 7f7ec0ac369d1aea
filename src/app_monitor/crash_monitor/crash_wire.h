// The messages between the application and its crash handler process over their socket pair.
// Every message starts with a 12-byte head (magic, type, payload length; unsigned 32-bit,
// little-endian). The application sends one start message (JSON) right after starting the
// handler, and one crash message from its signal handler; the handler answers a crash message
// with one byte, kAck, once the report is stored (and uploaded when uploads are on).
// Every function here is async-signal-safe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiln {
namespace wire {

// The handler finds its end of the socket pair on this descriptor.
constexpr int kHandlerFd = 3;

constexpr uint32_t kMagic = 0x3152434Bu;  // "KCR1"
constexpr uint32_t kTypeStart = 1;
constexpr uint32_t kTypeCrash = 2;
constexpr uint8_t kAck = 0x06;

constexpr std::size_t kHeadSize = 12;
constexpr std::size_t kHeadMagic = 0;
constexpr std::size_t kHeadType = 4;
constexpr std::size_t kHeadLength = 8;

// Crash payload: fixed part, then frame_count 64-bit return addresses, then the annotations.
constexpr std::size_t kCrashSignal = 0;         // int32: signal number
constexpr std::size_t kCrashCode = 4;           // int32: si_code
constexpr std::size_t kCrashPid = 8;            // int32: process id
constexpr std::size_t kCrashTid = 12;           // int32: thread id of the crashing thread
constexpr std::size_t kCrashAddress = 16;       // uint64: si_addr
constexpr std::size_t kCrashTime = 24;          // int64: wall-clock seconds
constexpr std::size_t kCrashFrameCount = 32;    // uint32
constexpr std::size_t kCrashAnnotationSize = 36;  // uint32: bytes of the annotation block
constexpr std::size_t kCrashFixedSize = 40;
static_assert(kCrashAnnotationSize + 4 == kCrashFixedSize, "crash payload layout");
constexpr std::size_t kFrameSize = 8;
constexpr uint32_t kMaxFrames = 128;

// Annotation block: uint32 count, then per entry uint16 key length, key bytes, uint16 value
// length, value bytes.
constexpr std::size_t kMaxAnnotations = 64;
constexpr std::size_t kMaxAnnotationBytes = 255;
constexpr std::size_t kMaxAnnotationBlock = 4 + kMaxAnnotations * (2 + kMaxAnnotationBytes + 2 + kMaxAnnotationBytes);

// Largest payloads the handler accepts.
constexpr uint32_t kMaxStartPayload = 1u << 20;
constexpr uint32_t kMaxCrashPayload =
    static_cast<uint32_t>(kCrashFixedSize + kMaxFrames * kFrameSize + kMaxAnnotationBlock);

inline void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
inline uint32_t GetU32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}
inline uint64_t GetU64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

inline void PutHead(uint8_t* at, uint32_t type, uint32_t length) {
  PutU32(at + kHeadMagic, kMagic);
  PutU32(at + kHeadType, type);
  PutU32(at + kHeadLength, length);
}

}  // namespace wire
}  // namespace kiln
