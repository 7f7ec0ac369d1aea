/*
 * Supplies the test archives for each variant in two steps: one function lists the entry names and
 * contents, the other packs that list, choosing the compression method and, for one variant,
 * damaging the result. Tests can therefore compare an unpacked archive with the undamaged entry
 * list.
 */
#include "cloudsim/translation_archives.h"

namespace cloudsim {

namespace {

const QByteArray kEnglish = R"({"login":"Sign in","logout":"Sign out"})";
const QByteArray kChinese = "{\"login\":\"\xe7\x99\xbb\xe5\xbd\x95\"}";
const QByteArray kKorean = "{\"login\":\"\xeb\xa1\x9c\xea\xb7\xb8\xec\x9d\xb8\"}";

}  // namespace

QList<ZipEntry> translationArchiveEntries(ArchiveVariant variant) {
  switch (variant) {
    case ArchiveVariant::Flat:
      return {{"en-US.json", kEnglish}, {"zh-CN.json", kChinese}};
    case ArchiveVariant::OneFolder:
      return {{"pkg/en-US.json", kEnglish}, {"pkg/zh-CN.json", kChinese}};
    case ArchiveVariant::FolderEntry:
      return {{"pkg/", {}}, {"pkg/en-US.json", kEnglish}};
    case ArchiveVariant::Traversal:
      return {{"pkg/../../escape.json", kEnglish}, {"pkg/../x.json", kEnglish}};
    case ArchiveVariant::AbsoluteLooking:
      return {{"pkg//abs.json", kEnglish}};
    case ArchiveVariant::CorruptThirdEntry:
      return {{"pkg/en-US.json", kEnglish}, {"pkg/zh-CN.json", kChinese}, {"pkg/ko-KR.json", kKorean}};
    case ArchiveVariant::LargeExpansion:
      // Five MiB of spaces deflate to a few kilobytes, so the archive is tiny compared with what
      // it unpacks to.
      return {{"pkg/en-US.json", kEnglish}, {"pkg/big.json", QByteArray(5 * 1024 * 1024, ' ')}};
    case ArchiveVariant::InvalidJson:
      return {{"pkg/en-US.json", "this is not json {"}};
    case ArchiveVariant::ArchiveNameEntry:
      return {{"pkg/en-US.json", kEnglish}, {"pkg/translation.zip", "PK"}};
  }
  // Reached only for a value outside the enumerators handled above.
  return {};
}

QByteArray translationArchive(ArchiveVariant variant) {
  const QList<ZipEntry> entries = translationArchiveEntries(variant);
  switch (variant) {
    case ArchiveVariant::OneFolder:
    case ArchiveVariant::LargeExpansion:
      return makeZip(entries, ZipMethod::Deflated);
    case ArchiveVariant::CorruptThirdEntry: {
      // Stored entries: the third entry's data appears verbatim; change one byte of it.
      QByteArray bytes = makeStoredZip(entries);
      const qsizetype at = bytes.lastIndexOf(kKorean);
      // Offset 2 is the "l" of "login"; flipping 0x20 makes it "L". The length stays the same, but
      // the data no longer matches the entry's CRC.
      if (at >= 0) bytes[at + 2] = char(bytes[at + 2] ^ 0x20);
      return bytes;
    }
    default:
      return makeStoredZip(entries);
  }
}

}  // namespace cloudsim
