// The translation archives the product service can serve as "/files/translation.zip" (the V6
// variants): good archives, unsafe names, broken data and oversized entries.
#pragma once

#include <QByteArray>
#include <QList>

#include "cloudsim/stored_zip.h"

namespace cloudsim {

enum class ArchiveVariant {
  Flat,               // "en-US.json", "zh-CN.json"
  OneFolder,          // "pkg/en-US.json", "pkg/zh-CN.json" (deflated)
  FolderEntry,        // "pkg/" before "pkg/en-US.json"
  Traversal,          // "pkg/../../escape.json", "pkg/../x.json"
  AbsoluteLooking,    // "pkg//abs.json"
  CorruptThirdEntry,  // three entries, the third one's data does not match its CRC
  LargeExpansion,     // a deflated entry of a few kilobytes that expands to 5 MiB
  InvalidJson,        // "en-US.json" that is not JSON
  ArchiveNameEntry,   // an entry named "translation.zip"
};

// The entries of a variant, in archive order (the corrupt entry as it should have been).
QList<ZipEntry> translationArchiveEntries(ArchiveVariant variant);
// The archive bytes of a variant.
QByteArray translationArchive(ArchiveVariant variant);

}  // namespace cloudsim
