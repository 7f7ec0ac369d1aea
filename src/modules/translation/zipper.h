// zipper::Unzipper: the program's small ZIP reader over minizip 1.1 (Debian's libminizip): lists
// the entries of an archive file in archive order and writes one entry's data into an output
// stream, checking its CRC. Encrypted entries are not read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace zipper {

struct ZipEntry {
  std::string name;                    // as stored: folder parts separated by "/", any bytes
  std::uint64_t compressedSize = 0;    // as the archive states it
  std::uint64_t uncompressedSize = 0;  // as the archive states it (not trusted by the reader)
};

class Unzipper {
 public:
  // Opens the archive file; throws std::runtime_error when it is not a readable ZIP archive.
  explicit Unzipper(const std::string& zipPath);
  ~Unzipper();

  Unzipper(const Unzipper&) = delete;
  Unzipper& operator=(const Unzipper&) = delete;

  // The number of entries the archive's directory states, read without walking the entries.
  std::uint64_t entryCount();
  // Every entry in archive order; throws std::runtime_error when the directory cannot be read.
  std::vector<ZipEntry> entries();
  // Writes the data of the entry named `name` into out. False when there is no such entry, it is
  // encrypted or cannot be read, its CRC does not match, or out stops taking bytes. Entries are
  // found fastest in archive order.
  bool extractEntryToStream(const std::string& name, std::ostream& out);
  void close();

 private:
  bool currentName(std::string& name, ZipEntry* entry = nullptr, unsigned long* flags = nullptr);
  bool locate(const std::string& name);

  void* zip_ = nullptr;     // unzFile
  bool positioned_ = false;  // the current file of zip_ is a valid entry
};

}  // namespace zipper
