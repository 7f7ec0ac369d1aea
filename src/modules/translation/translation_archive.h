// KOV::TranslationArchive: unpacks a downloaded translation archive (JSON translation files at
// the top level or inside one top-level folder) into the downloaded-translations folder, with
// names and sizes checked so that nothing lands outside that folder and nothing grows unbounded.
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
  static constexpr const char kArchiveName[] = "translation.zip";

  // The file name an entry is unpacked to: the text after its first "/", or the whole name.
  static QString TargetName(const std::string& entryName);
  // Whether a target name names a plain file directly inside the folder (not empty, ".", "..",
  // no "/", "\" or NUL, not the archive's own name).
  static bool IsSafeTargetName(const QString& name);

  // Unpacks every entry of the archive at archivePath into folder (created, one level, when
  // missing). Each file is replaced only once its entry was read completely. Stops with false at
  // the first entry that cannot be written or read; files written before stay.
  static bool Extract(const QString& archivePath, const QString& folder);
};

}  // namespace KOV
