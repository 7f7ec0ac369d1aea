/*
 * Wraps minizip's handle, whose single current entry is moved by listing, searching and reading
 * alike. entries() leaves no valid position, so the next extraction searches from the start, and
 * later ones in archive order need one step each. After close(), the listing calls throw, while
 * extraction returns false.
 */
#include "modules/translation/zipper.h"

#include <minizip/unzip.h>

#include <stdexcept>

namespace zipper {

namespace {

constexpr unsigned kReadChunk = 64 * 1024;
constexpr unsigned long kEncryptedFlag = 1;

unzFile Handle(void* zip) { return static_cast<unzFile>(zip); }

}  // namespace

Unzipper::Unzipper(const std::string& zipPath) : zip_(unzOpen64(zipPath.c_str())) {
  if (!zip_) throw std::runtime_error("not a readable zip archive: " + zipPath);
}

Unzipper::~Unzipper() { close(); }

// Clearing the handle makes a second call do nothing, so the destructor may follow an explicit
// close.
void Unzipper::close() {
  if (!zip_) return;
  unzClose(Handle(zip_));
  zip_ = nullptr;
  positioned_ = false;
}

bool Unzipper::currentName(std::string& name, ZipEntry* entry, unsigned long* flags) {
  unz_file_info64 info{};
  // This first call fetches only the header values, among them the name's length, which sizes the
  // buffer for the second call.
  if (unzGetCurrentFileInfo64(Handle(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // The name is read with its stored length, so that a NUL inside it stays visible.
  std::string buffer(std::size_t(info.size_filename) + 1, '\0');
  if (unzGetCurrentFileInfo64(Handle(zip_), &info, buffer.data(), uLong(buffer.size()), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    return false;
  }
  // Cuts off the extra byte reserved for the terminator. The caller's name is assigned only after
  // both reads worked.
  buffer.resize(std::size_t(info.size_filename));
  name = std::move(buffer);
  if (entry) {
    entry->name = name;
    entry->compressedSize = info.compressed_size;
    entry->uncompressedSize = info.uncompressed_size;
  }
  if (flags) *flags = info.flag;
  return true;
}

std::uint64_t Unzipper::entryCount() {
  if (!zip_) throw std::runtime_error("zip archive is closed");
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(Handle(zip_), &info) != UNZ_OK) throw std::runtime_error("unreadable zip directory");
  return info.number_entry;
}

std::vector<ZipEntry> Unzipper::entries() {
  if (!zip_) throw std::runtime_error("zip archive is closed");
  std::vector<ZipEntry> list;
  positioned_ = false;
  int err = unzGoToFirstFile(Handle(zip_));
  while (err == UNZ_OK) {
    ZipEntry entry;
    std::string name;
    if (!currentName(name, &entry)) throw std::runtime_error("unreadable zip directory entry");
    list.push_back(std::move(entry));
    err = unzGoToNextFile(Handle(zip_));
  }
  // The end-of-list code is the normal way out of the loop; another code means the directory broke
  // off, and a partial list is not returned.
  if (err != UNZ_END_OF_LIST_OF_FILE) throw std::runtime_error("unreadable zip directory");
  return list;
}

bool Unzipper::locate(const std::string& name) {
  std::string current;
  // Extraction in archive order asks for the entry after the last one.
  if (positioned_) {
    // Stepping on saves a scan per entry: 2,000 entries in order take 2,000 visits instead of
    // 2,001,000. It also gives neighbouring entries of the same name their own data, where a scan
    // would find the first one each time.
    if (unzGoToNextFile(Handle(zip_)) == UNZ_OK && currentName(current) && current == name) return true;
  }
  positioned_ = false;
  for (int err = unzGoToFirstFile(Handle(zip_)); err == UNZ_OK; err = unzGoToNextFile(Handle(zip_))) {
    positioned_ = true;
    if (currentName(current) && current == name) return true;
  }
  positioned_ = false;
  return false;
}

bool Unzipper::extractEntryToStream(const std::string& name, std::ostream& out) {
  if (!zip_ || !locate(name)) return false;
  std::string current;
  unsigned long flags = 0;
  if (!currentName(current, nullptr, &flags) || (flags & kEncryptedFlag) != 0) return false;
  if (unzOpenCurrentFile(Handle(zip_)) != UNZ_OK) return false;

  bool ok = true;
  std::vector<char> buffer(kReadChunk);
  for (;;) {
    const int n = unzReadCurrentFile(Handle(zip_), buffer.data(), kReadChunk);
    if (n < 0) {
      ok = false;
      break;
    }
    if (n == 0) break;
    out.write(buffer.data(), n);
    // Tested after each chunk, so a refusing stream ends the unpacking at once, whatever size the
    // archive states.
    if (!out) {
      ok = false;
      break;
    }
  }
  // Reports a CRC mismatch once the whole entry was read.
  const int closed = unzCloseCurrentFile(Handle(zip_));
  // After an early break the close can still succeed, since the CRC is compared only for a fully
  // read entry; ok carries that failure.
  return ok && closed == UNZ_OK;
}

}  // namespace zipper
