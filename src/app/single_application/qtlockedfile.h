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

  // The file is opened through its descriptor, which leaves QFile without a name: these keep it.
  void setFileName(const QString& name);
  QString fileName() const override { return path_; }

  // Opens (creating it with mode 0600 when the mode writes) this user's regular file under the
  // name, without following a link; anything else under the name fails, with errorString() set.
  bool open(OpenMode mode) override;

  // Locks the whole file. After locking, the path must still name the locked file; when another
  // process has removed or replaced it meanwhile, the file is opened again and locked again.
  bool lock(LockMode mode, bool block = true);
  // Releases the lock and removes the file (the removal happens while the lock is still held).
  bool unlock();
  bool isLocked() const { return m_lock_mode != NoLock; }
  LockMode lockMode() const { return m_lock_mode; }
  // The last lock() failed because another process holds a conflicting lock (not an error).
  bool heldElsewhere() const { return held_elsewhere_; }

 private:
  bool lockDescriptor(LockMode mode, bool block);
  bool pathNamesOpenFile() const;

  QString path_;
  LockMode m_lock_mode = NoLock;
  bool held_elsewhere_ = false;
};

}  // namespace KOV
