#include "cloudsim/stored_zip.h"

#include <QtEndian>

#include <zlib.h>

namespace cloudsim {
namespace {

void put16(QByteArray& out, quint16 v) {
  char b[2];
  qToLittleEndian(v, b);
  out.append(b, 2);
}

void put32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

}  // namespace

QByteArray makeStoredZip(const QList<ZipEntry>& entries) {
  QByteArray out;
  QByteArray central;
  constexpr quint16 kDosTime = 0;
  constexpr quint16 kDosDate = (2024 - 1980) << 9 | 1 << 5 | 1;
  for (const ZipEntry& entry : entries) {
    const bool folder = entry.first.endsWith('/');
    const QByteArray data = folder ? QByteArray() : entry.second;
    const quint32 crc =
        quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const quint32 offset = quint32(out.size());

    put32(out, 0x04034b50);
    put16(out, 10);  // version needed
    put16(out, 0);   // flags
    put16(out, 0);   // method: stored
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, quint32(data.size()));
    put32(out, quint32(data.size()));
    put16(out, quint16(entry.first.size()));
    put16(out, 0);
    out += entry.first;
    out += data;

    put32(central, 0x02014b50);
    put16(central, 20);  // made by
    put16(central, 10);
    put16(central, 0);
    put16(central, 0);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, quint32(data.size()));
    put32(central, quint32(data.size()));
    put16(central, quint16(entry.first.size()));
    put16(central, 0);  // extra
    put16(central, 0);  // comment
    put16(central, 0);  // disk
    put16(central, 0);  // internal attributes
    put32(central, folder ? 0x10 : 0);  // external attributes (MS-DOS folder bit)
    put32(central, offset);
    central += entry.first;
  }
  const quint32 centralOffset = quint32(out.size());
  out += central;
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  put16(out, quint16(entries.size()));
  put16(out, quint16(entries.size()));
  put32(out, quint32(central.size()));
  put32(out, centralOffset);
  put16(out, 0);
  return out;
}

}  // namespace cloudsim
