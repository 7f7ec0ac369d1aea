// KOV::InstanceBlock: the System V shared memory block that holds the list of instance ids, named
// by the key of a file in the user's runtime folder rather than the temporary folder, where any
// local user could create the file, and a block under its key, first.
#pragma once

#include <QString>

#include <cstddef>

namespace KOV {

class InstanceBlock {
 public:
  explicit InstanceBlock(QString keyPath);
  // Detaches; the last process to detach removes the block and its key file.
  ~InstanceBlock();

  InstanceBlock(const InstanceBlock&) = delete;
  InstanceBlock& operator=(const InstanceBlock&) = delete;

  // Creates the block with size bytes (set to *created) or attaches the one that exists.
  bool CreateOrAttach(std::size_t size, bool* created);
  // Attaches the existing block.
  bool Attach(bool readOnly);

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  QString errorString() const { return error_; }

 private:
  bool AttachId(int id, bool readOnly);
  int Key();

  QString keyPath_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  int id_ = -1;
  QString error_;
};

}  // namespace KOV
