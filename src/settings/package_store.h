// Durable storage of downloaded upgrade packages (client installer, firmware, model) in the
// folders the caller names: every package reaches the disk before it is reported as stored.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "kov_build_config.h"

class QFile;

namespace KOV {

class PackageStore {
 public:
  // The installer's file name inside the client folder when StoreClient writes it from memory.
  static constexpr char kClientInstallerName[] = "CorvaneKov.pkg";

  // Replaces the client folder's content with the installer and an empty marker named version.
  static bool StoreClient(const QString& clientFolder, const QString& version, const QByteArray& bytes);
  // The same for an installer already on disk (the downloaded file, forced to disk): it is moved
  // into the client folder as fileName; on failure it is removed.
  static bool StoreClientFile(const QString& clientFolder, const QString& version, const QString& downloadedPath,
                              const QString& fileName);
  // The first empty file (sorted by name, case ignored) whose name looks like a client version.
  static bool FindClient(const QString& clientFolder, QString& version);
  // The stored installer: the non-empty regular file of the client folder that is not its
  // marker; empty when there is none.
  static QString FindClientInstaller(const QString& clientFolder);

  // Writes the whole file at path (a temporary file renamed into place once it is on disk).
  static bool WriteWhole(const QString& path, const QByteArray& bytes);
  // Appends bytes to the file at path, creating it when missing, and forces them to disk.
  static bool Append(const QString& path, const QByteArray& bytes);

  // Package folder variant: the package at packagePath plus markers named by version and product id.
  static bool StorePackageWithMarkers(const QString& folder, const QString& packagePath, const QString& version,
                                      const QByteArray& bytes, uint16_t productId);
  // True when the folder holds the product id marker and a marker matching the firmware version pattern.
  static bool FindPackageVersion(const QString& folder, QString& version, uint16_t productId);

  // Forces an open file's data to the storage device.
  static bool SyncOpenFile(QFile& file);

  // A version text that may become a file name: not empty, not "." or "..", no separators and
  // no control characters.
  static bool IsSafeFileName(const QString& name);

  using SyncCall = int (*)(int);
#if KOV_TEST_SEAMS
  // Replaces fsync, fdatasync and the close of a written package (nullptr restores the system calls).
  static void SetSyncCallsForTesting(SyncCall fsyncCall, SyncCall fdatasyncCall, SyncCall closeCall = nullptr);
#endif
};

}  // namespace KOV
