// KOV::TranslationArchive: unpacks a downloaded translation archive (JSON translation files at
// the top level or inside one top-level folder) into the downloaded-translations folder, with
// names, sizes and the number of entries checked so that nothing lands outside that folder and
// nothing grows unbounded. The set is replaced whole or not at all.
#pragma once

#include <QString>
#include <QtGlobal>

#include <string>

namespace KOV {

class TranslationArchive {
 public:
  TranslationArchive() = delete;

  static constexpr qint64 kMaxEntryBytes = 4 * 1024 * 1024;     // one entry, uncompressed
  static constexpr qint64 kMaxTotalBytes = 32 * 1024 * 1024;    // all entries together, uncompressed
  static constexpr qint64 kMaxArchiveBytes = 32 * 1024 * 1024;  // the downloaded archive itself
  static constexpr quint64 kMaxEntries = 2000;                 // entries in one archive
  static constexpr const char kArchiveName[] = "translation.zip";

  // The file name an entry is unpacked to: the text after its first "/", or the whole name.
  static QString TargetName(const std::string& entryName);
  // Whether a target name names a plain file directly inside the folder (not empty, ".", "..",
  // no "/", "\" or NUL, not the archive's own name).
  static bool IsSafeTargetName(const QString& name);

  // The new set is unpacked into "<folder>.new"; the previous set moves to "<folder>.old" while
  // the two are swapped.
  static QString StagingFolder(const QString& folder);
  static QString PreviousFolder(const QString& folder);

  // Unpacks every entry of the archive at archivePath into a new folder next to folder, which
  // then takes the place of folder (and of everything in it). Stops with false at the first
  // entry that cannot be written or read, or before the first one when the archive holds more
  // than kMaxEntries; then folder stays as it was and the new folder is removed. Runs on any
  // thread; touches only the file system.
  static bool Extract(const QString& archivePath, const QString& folder);
};

}  // namespace KOV
