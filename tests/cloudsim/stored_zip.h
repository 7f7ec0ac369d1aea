// Builds ZIP archives with stored (uncompressed) entries for the translation-download tests;
// entry names are written as given, so archives with "../" names or folder entries can be made.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace cloudsim {

// One entry: name and bytes. A name ending in "/" is a folder entry (its bytes are ignored).
using ZipEntry = QPair<QByteArray, QByteArray>;

QByteArray makeStoredZip(const QList<ZipEntry>& entries);

}  // namespace cloudsim
