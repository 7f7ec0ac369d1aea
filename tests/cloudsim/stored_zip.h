// Builds ZIP archives for the translation-download tests, with stored (uncompressed) or deflated
// entries; entry names are written as given, so archives with "../" names or folder entries can be
// made.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace cloudsim {

// One entry: name and bytes. A name ending in "/" is a folder entry (its bytes are ignored).
using ZipEntry = QPair<QByteArray, QByteArray>;

enum class ZipMethod { Stored, Deflated };

QByteArray makeZip(const QList<ZipEntry>& entries, ZipMethod method);
inline QByteArray makeStoredZip(const QList<ZipEntry>& entries) { return makeZip(entries, ZipMethod::Stored); }

}  // namespace cloudsim
