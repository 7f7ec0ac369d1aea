// KOV::DataFolderLock: an flock held for the life of an instance on a file of the application's
// data folder, by which a later launch finds the running instance when there is no private folder
// for the lock files and sockets of the single instance (and so no hand-off to it).
#pragma once

#include <QString>

#include "app/single_application/qtlockedfile.h"

namespace KOV {

class DataFolderLock {
 public:
  enum class Result {
    Held,           // this process holds the lock now
    HeldElsewhere,  // another process holds it: an instance runs
    Unusable,       // the file cannot be had or locked (see problem())
  };

  DataFolderLock() = default;
  // Releases the lock.
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

  // Makes the folder when it is missing, opens (creating it with mode 0600) this user's regular
  // file under the name without following a link, and takes an exclusive flock without waiting.
  Result Take(const QString& folder, const QString& name);
  // Gives the lock up (a later launch then finds no instance).
  void Release();
  // The lock file's path once Take was called.
  QString path() const { return path_; }
  // Why the last Take gave Unusable.
  QString problem() const { return problem_; }

 private:
  QString path_;
  QString problem_;
  QtLockedFile file_;  // only for its safe open; the lock is an flock on its descriptor
};

}  // namespace KOV
