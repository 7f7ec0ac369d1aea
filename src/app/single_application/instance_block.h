// KOV::InstanceBlock: the file in the user's runtime folder that holds the shared list of
// instance ids, mapped into memory. Only this user's private regular file is used: anything else
// under its name (a link, another kind of file, another owner, other permissions) is replaced, or
// refused when it cannot be. Open it only while holding the list's lock; the file stays when the
// block is closed, so no process leaves anything behind when it is killed.
#pragma once

#include <QString>

#include <cstddef>

namespace KOV {

class InstanceBlock {
 public:
  explicit InstanceBlock(QString path);
  // Unmaps and closes; the file stays.
  ~InstanceBlock();

  InstanceBlock(const InstanceBlock&) = delete;
  InstanceBlock& operator=(const InstanceBlock&) = delete;

  // Opens the file read-write with size bytes mapped, creating it (all zeros; *created set) when
  // it does not exist or when something else had to be replaced.
  bool Open(std::size_t size, bool* created);
  // Maps the existing file, without creating or replacing anything.
  bool OpenExisting(std::size_t size, bool readOnly);

  void* data() const { return data_; }
  std::size_t size() const { return size_; }
  QString path() const { return path_; }
  QString errorString() const { return error_; }
  // Something that is not this user's private file sits under the name and cannot be replaced.
  bool refused() const { return refused_; }
  // What was replaced on the last Open, for the log; empty when nothing was.
  QString replaced() const { return replaced_; }

 private:
  // Opens the name without following a link; -1 with error_ set on failure.
  int OpenName(int flags);
  // Why the open file is not this user's private regular file; empty when it is.
  QString Foreign(int fd);
  bool Map(int fd, std::size_t size, bool readOnly);

  QString path_;
  void* data_ = nullptr;
  std::size_t size_ = 0;
  QString error_;
  QString replaced_;
  bool refused_ = false;
};

}  // namespace KOV
