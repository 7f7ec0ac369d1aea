// The process's crash annotations: a dictionary of at most 64 entries (keys and values cut to
// 255 bytes) that every crash report of this process carries. Each publication also
// serialises the dictionary into a static buffer that the crash signal handler sends as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "kov_build_config.h"

namespace kiln {

class CrashAnnotations {
 public:
  CrashAnnotations() = delete;

  // Writes the entries in key order: a key already present gets the new value; once the
  // dictionary holds 64 keys, further new keys are dropped.
  static void Publish(const std::map<std::string, std::string>& annotations);
  // The dictionary as published so far.
  static std::map<std::string, std::string> Published();
  // Async-signal-safe: the serialised dictionary (see crash_wire.h); empty before the first
  // publication.
  static void Serialized(const uint8_t** data, std::size_t* size);

  // Reads a serialised dictionary; false when the bytes are malformed.
  static bool Parse(const uint8_t* data, std::size_t size, std::map<std::string, std::string>* out);

#if KOV_TEST_SEAMS
  // Test only: forgets every published entry.
  static void ResetForTest();
#endif
};

}  // namespace kiln
