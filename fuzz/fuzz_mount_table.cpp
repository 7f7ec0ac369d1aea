// Fuzz target: the mount-table reader of the device volume lookup (ReadMountInfo over a
// mountinfo file, DecodeMountField over its mount points). The input is written to a scratch
// file and read back. Checks: every entry comes from one line with at least five blank-separated
// fields whose third holds ':'; its device is that field; its mount point is the fifth field
// decoded; no more entries than lines; decoding the encoded form of a decoded mount point gives
// it back, and the escapes decode to their characters.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "utilities/platform/usb_volume.h"

namespace {

QString Encode(const QString& text) {
  QString out;
  for (const QChar ch : text) {
    if (ch == QLatin1Char(' ')) out += QStringLiteral("\\040");
    else if (ch == QLatin1Char('\t')) out += QStringLiteral("\\011");
    else if (ch == QLatin1Char('\n')) out += QStringLiteral("\\012");
    else if (ch == QLatin1Char('\\')) out += QStringLiteral("\\134");
    else out += ch;
  }
  return out;
}

const QString& ScratchPath() {
  static const QString path = QDir::tempPath() + QStringLiteral("/kov_fuzz_mountinfo_") + QString::number(::getpid());
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  {
    QFile file(ScratchPath());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
  }
  const QList<KOV::UsbVolume::MountEntry> entries = KOV::UsbVolume::ReadMountInfo(ScratchPath());
  QFile::remove(ScratchPath());

  // The reference: the lines that qualify, in order.
  QList<QList<QByteArray>> lines;
  for (const QByteArray& raw : bytes.split('\n')) {
    const QList<QByteArray> fields = raw.trimmed().split(' ');
    if (fields.size() >= 5 && fields.at(2).contains(':')) lines.append(fields);
  }
  FUZZ_CHECK(entries.size() <= bytes.count('\n') + 1);
  FUZZ_CHECK(entries.size() == lines.size());
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const KOV::UsbVolume::MountEntry& entry = entries.at(i);
    FUZZ_CHECK(entry.device == QString::fromLatin1(lines.at(i).at(2)));
    FUZZ_CHECK(entry.mountPoint == KOV::UsbVolume::DecodeMountField(QString::fromUtf8(lines.at(i).at(4))));
    FUZZ_CHECK(KOV::UsbVolume::DecodeMountField(Encode(entry.mountPoint)) == entry.mountPoint);
  }

  // Any text survives encoding and decoding.
  const QString text = QString::fromUtf8(bytes);
  FUZZ_CHECK(KOV::UsbVolume::DecodeMountField(Encode(text)) == text);
  return 0;
}
