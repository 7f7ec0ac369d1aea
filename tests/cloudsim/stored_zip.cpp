/*
 * Writes a ZIP archive in memory in a single pass over the entries. For each entry the local
 * header, name and data go straight to the output, while a matching directory record collects in a
 * second buffer; that buffer and the end record are appended last. The little-endian helpers write
 * every numeric field, so the order of their calls is the file layout.
 */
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

// Raw deflate stream (no zlib header), as ZIP method 8 stores it.
QByteArray deflateRaw(const QByteArray& data) {
  z_stream stream{};
  // Negative window bits ask zlib for raw deflate with no header or checksum; ZIP keeps its own
  // CRC instead.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  // deflateBound gives the worst-case size, so the single Z_FINISH call below can complete without
  // a loop that grows the buffer.
  QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  stream.avail_in = uInt(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = uInt(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(result == Z_STREAM_END ? int(stream.total_out) : 0);
  deflateEnd(&stream);
  return out;
}

}  // namespace

QByteArray makeZip(const QList<ZipEntry>& entries, ZipMethod method) {
  QByteArray out;
  QByteArray central;
  constexpr quint16 kDosTime = 0;
  // Year since 1980, month and day are packed as 44 << 9 | 1 << 5 | 1 = 22561, which is 1 January
  // 2024. A constant stamp keeps the output independent of the clock.
  constexpr quint16 kDosDate = (2024 - 1980) << 9 | 1 << 5 | 1;
  for (const ZipEntry& entry : entries) {
    const bool folder = entry.first.endsWith('/');
    const QByteArray data = folder ? QByteArray() : entry.second;
    // The checksum covers the uncompressed bytes, whichever method is used.
    const quint32 crc =
        quint32(crc32(0L, reinterpret_cast<const Bytef*>(data.constData()), uInt(data.size())));
    const bool deflated = method == ZipMethod::Deflated && !folder;
    const QByteArray stored = deflated ? deflateRaw(data) : data;
    const quint16 version = deflated ? 20 : 10;
    const quint16 methodId = deflated ? 8 : 0;
    // Taken before the local header is written: if the first entry has a one-byte name and three
    // stored bytes, it fills 30 + 1 + 3 bytes and the second entry's offset is 34.
    const quint32 offset = quint32(out.size());

    put32(out, 0x04034b50);
    put16(out, version);   // version needed
    put16(out, 0);         // flags
    put16(out, methodId);  // 0 stored, 8 deflated
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, quint32(stored.size()));
    put32(out, quint32(data.size()));
    put16(out, quint16(entry.first.size()));
    put16(out, 0);
    out += entry.first;
    out += stored;

    put32(central, 0x02014b50);
    put16(central, 20);  // made by
    put16(central, version);
    put16(central, 0);
    put16(central, methodId);
    put16(central, kDosTime);
    put16(central, kDosDate);
    put32(central, crc);
    put32(central, quint32(stored.size()));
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
