/*
 * Extract unpacks into a sibling staging folder and swaps it in by renames only when every step
 * before has worked, so a failed unpacking leaves the current set in place. Entry data streams
 * from the zip reader through a buffer that refuses bytes past a limit, which bounds sizes by what
 * is really unpacked, not by what the archive states. The helpers report failure as false with a
 * log line, and exceptions from the reader end in Extract, which then removes the staging folder.
 */
#include "modules/translation/translation_archive.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <ostream>
#include <stdexcept>
#include <streambuf>

#include "modules/translation/zipper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// An output stream buffer that writes into a device and refuses every byte past its limit.
class CappedDeviceBuffer : public std::streambuf {
 public:
  CappedDeviceBuffer(QIODevice& device, qint64 limit) : device_(device), limit_(limit) {}

  qint64 written() const { return written_; }

 protected:
  // A block is taken whole or refused whole. Returning 0 sets the stream's bad state, which makes
  // extractEntryToStream stop. With a limit of 4 MiB and full chunks of 64 KiB, 64 chunks fit
  // exactly and the 65th is refused.
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    if (count <= 0) return 0;
    if (count > limit_ - written_) return 0;
    if (device_.write(data, count) != count) return 0;
    written_ += count;
    return count;
  }

  // No put area is set, so single characters arrive here and meet the same limit. An end-of-file
  // argument carries no character and counts as success.
  int_type overflow(int_type ch) override {
    if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
    const char c = traits_type::to_char_type(ch);
    return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
  }

 private:
  QIODevice& device_;
  const qint64 limit_;
  qint64 written_ = 0;
};

// Names from the archive as they go into a log line: control characters as \xNN.
std::string Printable(const QString& text) {
  std::string out;
  for (const char c : text.toStdString()) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // be escaped as if below 0x20. A line feed becomes \x0a.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Only the first folder part is cut: "lang/de.json" gives "de.json", while "a/b/c.json" gives
// "b/c.json", which IsSafeTargetName refuses for its remaining slash.
QString TranslationArchive::TargetName(const std::string& entryName) {
  const std::size_t slash = entryName.find('/');
  const std::string target = slash == std::string::npos ? entryName : entryName.substr(slash + 1);
  return QString::fromUtf8(target.data(), qsizetype(target.size()));
}

bool TranslationArchive::IsSafeTargetName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0)) &&
         name != QLatin1String(kArchiveName);
}

// cleanPath drops a trailing slash; otherwise "x/lang/" would give "x/lang/.new", inside the
// folder to be replaced, instead of "x/lang.new" beside it.
QString TranslationArchive::StagingFolder(const QString& folder) {
  return QDir::cleanPath(folder) + QStringLiteral(".new");
}

QString TranslationArchive::PreviousFolder(const QString& folder) {
  return QDir::cleanPath(folder) + QStringLiteral(".old");
}

namespace {

// Writes every entry of the open archive into staging; target names are reported as they
// would be in folder.
bool UnpackEntries(zipper::Unzipper& unzipper, const QString& folder, const QString& staging) {
  // Checked before entries() builds its list, so the list's length is bounded too.
  const std::uint64_t count = unzipper.entryCount();
  if (count > TranslationArchive::kMaxEntries) {
    LOG(ERROR) << "translation archive has too many entries: " << count;
    return false;
  }
  // mkdir creates one level and fails on an existing folder: the parent must exist, and Extract
  // must have removed any leftover first.
  if (!QDir().mkdir(staging)) {
    LOG(ERROR) << "failed to create dir " << staging.toStdString();
    return false;
  }
  const std::vector<zipper::ZipEntry> entries = unzipper.entries();
  qint64 total = 0;
  for (const zipper::ZipEntry& entry : entries) {
    if (entry.name.empty()) continue;

    const QString target = TranslationArchive::TargetName(entry.name);
    QFile file(staging + QLatin1Char('/') + target);
    if (!TranslationArchive::IsSafeTargetName(target) || !file.open(QIODevice::WriteOnly)) {
      LOG(ERROR) << "failed to open file : " << Printable(folder + QLatin1Char('/') + target);
      return false;
    }

    const QString entryName = QString::fromUtf8(entry.name.data(), qsizetype(entry.name.size()));
    // The smaller of the two allowances counts: after 30 MiB, an entry may take only the remaining
    // 2 MiB.
    const qint64 limit = std::min(TranslationArchive::kMaxEntryBytes, TranslationArchive::kMaxTotalBytes - total);
    CappedDeviceBuffer buffer(file, limit);
    std::ostream out(&buffer);
    const bool extracted = unzipper.extractEntryToStream(entry.name, out);
    // Closing flushes buffered bytes, so a full disk may show only now; the error is therefore
    // read after it.
    file.close();
    if (!extracted || file.error() != QFileDevice::NoError) {
      LOG(ERROR) << "failed to unzipper " << Printable(entryName);
      return false;
    }
    total += buffer.written();
  }
  unzipper.close();
  return true;
}

// Puts staging in the place of folder; on failure folder is as it was.
bool Replace(const QString& folder, const QString& staging) {
  const QString previous = TranslationArchive::PreviousFolder(folder);
  const bool hadPrevious = QDir(folder).exists();
  if (hadPrevious && !QDir().rename(folder, previous)) {
    LOG(ERROR) << "failed to replace " << folder.toStdString();
    return false;
  }
  if (!QDir().rename(staging, folder)) {
    LOG(ERROR) << "failed to replace " << folder.toStdString();
    if (hadPrevious) QDir().rename(previous, folder);
    return false;
  }
  if (hadPrevious) QDir(previous).removeRecursively();
  return true;
}

}  // namespace

bool TranslationArchive::Extract(const QString& archivePath, const QString& folder) {
  const QString target = QDir::cleanPath(folder);
  const QString staging = StagingFolder(target);
  // What an interrupted run may have left.
  QDir(staging).removeRecursively();
  QDir(PreviousFolder(target)).removeRecursively();

  // Opened only to test that the file can be read; the Unzipper opens the path itself.
  QFile archive(archivePath);
  if (!archive.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "failed to open translation file.";
    return false;
  }

  bool unpacked = false;
  try {
    zipper::Unzipper unzipper(QFile::encodeName(archivePath).toStdString());
    unpacked = UnpackEntries(unzipper, target, staging);
  } catch (const std::runtime_error& e) {
    LOG(ERROR) << "unzipper runtime_error: " << e.what();
  } catch (const std::exception& e) {
    LOG(ERROR) << "unzipper exception: " << e.what();
  } catch (...) {
    LOG(ERROR) << "unknown error: ";
  }
  // Both readers of the archive are closed before Replace, because Windows does not rename a
  // folder that holds an open file.
  archive.close();

  if (unpacked && Replace(target, staging)) return true;
  QDir(staging).removeRecursively();
  return false;
}

}  // namespace KOV
