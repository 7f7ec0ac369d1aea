/*
 * Keeps the annotations in a fixed table and publishes them as a byte block held in one of two
 * static buffers. Publish merges new values into the table under the mutex, then SerializeLocked
 * fills the inactive buffer and makes it active. Serialized hands out the active block without
 * locking, and Parse reads the same format back.
 */
#include "app_monitor/crash_monitor/crash_annotations.h"

#include <array>
#include <atomic>
#include <cstring>
#include <mutex>

#include "app_monitor/crash_monitor/crash_wire.h"

namespace kiln {

namespace {

// The texts carry no terminator; only the sizes tell how many bytes count, and bytes of a longer
// earlier value may remain behind them.
struct Entry {
  std::size_t key_size = 0;
  std::size_t value_size = 0;
  char key[wire::kMaxAnnotationBytes] = {};
  char value[wire::kMaxAnnotationBytes] = {};
};

// Static storage: nothing here is allocated or freed after start-up, so the signal handler can
// read the active buffer at any time.
std::mutex g_mutex;
std::array<Entry, wire::kMaxAnnotations> g_entries;
std::size_t g_count = 0;
uint8_t g_buffers[2][wire::kMaxAnnotationBlock];
std::size_t g_sizes[2] = {0, 0};
// The index of the published buffer, or -1 as long as nothing has been published.
std::atomic<int> g_active{-1};

std::size_t Cut(std::size_t size) { return size < wire::kMaxAnnotationBytes ? size : wire::kMaxAnnotationBytes; }

// The caller holds g_mutex. The block is a 32-bit count, then for each entry a 16-bit length and
// the bytes of the key, and the same for the value: "a" with "bc" alone takes 4 + 2 + 1 + 2 + 2 =
// 11 bytes.
void SerializeLocked() {
  const int next = g_active.load() == 0 ? 1 : 0;
  uint8_t* out = g_buffers[next];
  std::size_t at = 0;
  wire::PutU32(out, static_cast<uint32_t>(g_count));
  at += 4;
  for (std::size_t i = 0; i < g_count; ++i) {
    const Entry& e = g_entries[i];
    wire::PutU16(out + at, static_cast<uint16_t>(e.key_size));
    at += 2;
    std::memcpy(out + at, e.key, e.key_size);
    at += e.key_size;
    wire::PutU16(out + at, static_cast<uint16_t>(e.value_size));
    at += 2;
    std::memcpy(out + at, e.value, e.value_size);
    at += e.value_size;
  }
  g_sizes[next] = at;
  // Stored last, so a reader that sees the new index finds the bytes and the size already written.
  g_active.store(next);
}

}  // namespace

void CrashAnnotations::Publish(const std::map<std::string, std::string>& annotations) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const auto& [key, value] : annotations) {
    if (key.empty()) continue;
    // Keys are compared after the cut, so two long keys that agree up to the limit share one
    // entry, and the later one sets its value.
    const std::size_t key_size = Cut(key.size());
    Entry* slot = nullptr;
    for (std::size_t i = 0; i < g_count; ++i) {
      if (g_entries[i].key_size == key_size && std::memcmp(g_entries[i].key, key.data(), key_size) == 0) {
        slot = &g_entries[i];
        break;
      }
    }
    if (!slot) {
      // A full table drops a new key but goes on, because later keys may already have an entry to
      // update.
      if (g_count == g_entries.size()) continue;
      slot = &g_entries[g_count++];
      slot->key_size = key_size;
      std::memcpy(slot->key, key.data(), key_size);
    }
    slot->value_size = Cut(value.size());
    std::memcpy(slot->value, value.data(), slot->value_size);
  }
  SerializeLocked();
}

std::map<std::string, std::string> CrashAnnotations::Published() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::map<std::string, std::string> out;
  for (std::size_t i = 0; i < g_count; ++i) {
    out[std::string(g_entries[i].key, g_entries[i].key_size)] = std::string(g_entries[i].value, g_entries[i].value_size);
  }
  return out;
}

void CrashAnnotations::Serialized(const uint8_t** data, std::size_t* size) {
  // Taking g_mutex here could block forever in a signal handler if the interrupted thread held it.
  const int active = g_active.load();
  if (active < 0) {
    *data = nullptr;
    *size = 0;
    return;
  }
  *data = g_buffers[active];
  *size = g_sizes[active];
}

#if KOV_TEST_SEAMS
void CrashAnnotations::ResetForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_count = 0;
  g_active.store(-1);
}
#endif

bool CrashAnnotations::Parse(const uint8_t* data, std::size_t size, std::map<std::string, std::string>* out) {
  // An empty block means no annotations, which matches the zero size that Serialized gives before
  // the first Publish.
  if (size == 0) return true;
  if (size < 4) return false;
  const uint32_t count = wire::GetU32(data);
  if (count > wire::kMaxAnnotations) return false;
  std::size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    std::string parts[2];
    for (std::string& part : parts) {
      if (size - at < 2) return false;
      const std::size_t length = wire::GetU16(data + at);
      at += 2;
      // Position at never passes size, so the subtraction cannot wrap: with size 11 and at 9, a
      // length of 3 fails because only 2 bytes are left.
      if (length > wire::kMaxAnnotationBytes || size - at < length) return false;
      part.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    (*out)[parts[0]] = parts[1];
  }
  // Bytes left over make the block malformed, though the entries read so far stay in out.
  return at == size;
}

}  // namespace kiln
