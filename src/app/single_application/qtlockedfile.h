// KOV::QtLockedFile: a file with a whole-file POSIX record lock (shared or exclusive), used to
// mark a running instance and to serialise access to the shared list of instances.
#pragma once

#include <QFile>
#include <QString>

namespace KOV {

class QtLockedFile : public QFile {
 public:
  enum LockMode { NoLock = 0, ReadLock = 1, WriteLock = 2 };

  QtLockedFile();
  explicit QtLockedFile(const QString& name);
  // Releases the lock when the file is open.
  ~QtLockedFile() override;

  // Locks the whole file. After locking, the path must still name the locked file; when another
  // process has removed or replaced it meanwhile, the file is opened again and locked again.
  bool lock(LockMode mode, bool block = true);
  // Releases the lock and removes the file (the removal happens while the lock is still held).
  bool unlock();
  bool isLocked() const { return m_lock_mode != NoLock; }
  LockMode lockMode() const { return m_lock_mode; }

 private:
  bool lockDescriptor(LockMode mode, bool block);
  bool pathNamesOpenFile() const;

  LockMode m_lock_mode = NoLock;
};

}  // namespace KOV
