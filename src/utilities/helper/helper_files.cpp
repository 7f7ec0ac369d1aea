// KOV::Helper: translation file names, MD5 checks, file-system flush and small file helpers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>

#include "utilities/helper/file_ops.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/log/string_printf.h"

namespace KOV {

namespace {

// Pairs two kinds of name: json is a bare file name that still needs a folder in front, while qt
// is a complete Qt resource path used as it stands. Both point at string literals, so copies of
// the struct stay valid for the whole run.
struct LanguageFiles {
  const char* json;
  const char* qt;
};

// Built once, on the first call, and only read afterwards. The keys are matched exactly, including
// case, and must agree with the strings GetSystemLanguage returns, such as "Chinese-Simplified" or
// "de". Several languages, "th" and "pl" among them, have their own JSON file but share qt_en.qm.
const QHash<QString, LanguageFiles>& LanguageTable() {
  static const QHash<QString, LanguageFiles> table = {
      {QStringLiteral("English"), {"en-US.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("Chinese-Simplified"), {"zh-CN.json", ":/translations/qt_zh_CN.qm"}},
      {QStringLiteral("Chinese-Traditional"), {"zh-TW.json", ":/translations/qt_zh_TW.qm"}},
      {QStringLiteral("de"), {"de-DE.json", ":/translations/qt_de.qm"}},
      {QStringLiteral("es"), {"es-ES.json", ":/translations/qt_es.qm"}},
      {QStringLiteral("fr"), {"fr-FR.json", ":/translations/qt_fr.qm"}},
      {QStringLiteral("id"), {"id-ID.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("it"), {"it-IT.json", ":/translations/qt_it.qm"}},
      {QStringLiteral("ja"), {"ja-JP.json", ":/translations/qt_ja.qm"}},
      {QStringLiteral("ko"), {"ko-KR.json", ":/translations/qt_ko.qm"}},
      {QStringLiteral("pt"), {"pt-PT.json", ":/translations/qt_pt.qm"}},
      {QStringLiteral("ru"), {"ru-RU.json", ":/translations/qt_ru.qm"}},
      {QStringLiteral("th"), {"th-TH.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("tr"), {"tr-TR.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("ms"), {"ms-MS.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("hi"), {"hi-HI.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("nl"), {"nl-NL.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("vi"), {"vi-VI.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("pl"), {"pl-PL.json", ":/translations/qt_en.qm"}},
      {QStringLiteral("ar"), {"ar-AR.json", ":/translations/qt_en.qm"}},
  };
  return table;
}

constexpr LanguageFiles kDefaultLanguage = {"en-US.json", ":/translations/qt_en.qm"};

// An unknown or empty language falls back to the English pair, so callers always get usable
// pointers and never null. value() returns a copy and adds nothing to the table.
LanguageFiles FilesFor(const QString& language) { return LanguageTable().value(language, kDefaultLanguage); }

// Bytes as lower-case hex, each right-aligned in two characters with a blank as fill.
std::string SpacedHex(const QByteArray& bytes) {
  std::string text;
  // The cast through unsigned char stops sign extension: where char is signed, byte 0xE3 would
  // otherwise print as ffffffe3. Byte 0x0A prints as " a".
  for (const char c : bytes) cor::StringAppendF(&text, "%2x", static_cast<unsigned>(static_cast<unsigned char>(c)));
  return text;
}

// Upper limit for one read, so that checking a large file never holds more than 4 MiB of it at a
// time. The block size has no effect on the digest.
constexpr qint64 kMd5Block = 4 * 1024 * 1024;
constexpr qint64 kFileMd5Block = 8192;

}  // namespace

// The folder is joined without a separator, so it must already end in one: "/x/translations/" with
// "de" gives "/x/translations/de-DE.json".
QString Helper::GetJsonTranslationFile(const QString& language, const QString& folder) {
  return folder + QLatin1String(FilesFor(language).json);
}

QString Helper::GetAppBuiltinTranslationFiles(const QString& language) {
  // GetTranslationFileDir returns no trailing slash, so it is added here;
  // GetCorTranslationFileDir, used below, already ends in one.
  return GetJsonTranslationFile(language, PathHelper::GetTranslationFileDir() + QLatin1Char('/'));
}

QString Helper::GetUpdatedTranslationFiles(const QString& language) {
  return GetJsonTranslationFile(language, PathHelper::GetCorTranslationFileDir());
}

QString Helper::GetQtLanguageFile(const QString& language) { return QLatin1String(FilesFor(language).qt); }

// Checks a file that carries its own checksum: the last 16 bytes must be the raw MD5 of everything
// before them. In a 100-byte file, the first 84 bytes are hashed and compared with the other 16.
// The whole file is read into memory.
bool Helper::CheckMd5(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "failed to open file";
    return false;
  }
  const QByteArray all = file.readAll();
  // Anything shorter cannot hold a digest. With exactly 16 bytes, the hashed part is empty and the
  // tail must be the MD5 of no data.
  if (all.size() < 16) return false;
  const QByteArray digest = QCryptographicHash::hash(all.left(all.size() - 16), QCryptographicHash::Md5);
  const QByteArray tail = all.right(16);
  LOG(VERBOSE) << "md5 is " << SpacedHex(digest);
  LOG(VERBOSE) << "file tail is " << SpacedHex(tail);
  return digest == tail;
}

namespace {

// Reads the open file from where it stands to its end and compares its MD5 with md5.
bool Md5Matches(QFile& file, const QString& path, const QString& md5) {
  QCryptographicHash hash(QCryptographicHash::Md5);
  while (!file.atEnd()) {
    const QByteArray block = file.read(kMd5Block);
    // An empty block before the end of the file means the read failed. Without this exit the loop
    // could spin forever on a file that makes no progress.
    if (block.isEmpty()) {
      LOG(ERROR) << "Read error: " << file.errorString().toStdString();
      file.close();
      return false;
    }
    hash.addData(block);
  }
  file.close();
  const QString digest = QString::fromLatin1(hash.result().toHex());
  LOG(VERBOSE) << "path: " << path.toStdString() << " md5 is " << digest.toStdString();
  // toHex gives lower-case digits and the comparison is case-sensitive, so md5 must be 32
  // lower-case hex digits; the same digest in upper case does not match.
  return digest == md5;
}

}  // namespace

bool Helper::CheckMd5(const QString& path, const QString& md5) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "failed to open file";
    return false;
  }
  return Md5Matches(file, path, md5);
}

// Checks a file the caller has already opened. DontCloseHandle leaves fd open and owned by the
// caller, but reading moves its position. Hashing starts at the current position, so fd must stand
// at the start for the whole file to count. The path is used only for logging.
bool Helper::CheckMd5(int fd, const QString& path, const QString& md5) {
  QFile file;
  if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
    LOG(ERROR) << "failed to open file";
    return false;
  }
  return Md5Matches(file, path, md5);
}

// Returns the digest as Base64 (24 characters), not hex, so the result cannot be passed to
// CheckMd5 as its md5 argument. A file that cannot be opened gives a null string.
QString Helper::GetFileMd5(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  QCryptographicHash hash(QCryptographicHash::Md5);
  while (!file.atEnd()) {
    const QByteArray block = file.read(kFileMd5Block);
    if (block.isEmpty()) break;
    hash.addData(block);
  }
  return QString::fromLatin1(hash.result().toBase64());
}

namespace {

// The end of a sync of the file system that holds path: failure is 0 or the errno of the open or
// the sync that failed.
bool ReportSync(const QString& path, int failure, int* error) {
  // Written on success as well, as 0, so the caller never sees a stale value; null is allowed when
  // the code is not wanted.
  if (error) *error = failure;
  if (failure != 0) {
    LOG(ERROR) << "[FileSystem] sync failed for path: " << path.toStdString() << ": " << std::strerror(failure);
    return false;
  }
  LOG(INFO) << "[FileSystem] sync() completed.";
  return true;
}

}  // namespace

// Needs a descriptor only to tell syncfs which file system is meant, so opening read-only is
// enough. O_NONBLOCK keeps the open from waiting if the path is a FIFO without a writer.
bool Helper::SyncFileSystemForPath(const QString& path, int* error) {
  LOG(INFO) << "[FileSystem] Forcing sync for path: " << path.toStdString();
  const QByteArray local = QFile::encodeName(path);
  // A link is not followed: it is the file system that holds the path that counts.
  int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  // The path may be missing, unreadable or a link, which O_NOFOLLOW refuses. The folder that
  // contains it then stands in: for a missing "/mnt/a/new.bin", "/mnt/a" is opened.
  if (fd < 0) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (fd < 0) return ReportSync(path, errno, error);
  // errno is saved before close, which could overwrite it.
  const int failure = FileOps::Get().syncfs(fd) != 0 ? errno : 0;
  ::close(fd);
  return ReportSync(path, failure, error);
}

// For callers that already hold a descriptor on the file system: fd is left open, and path appears
// only in the log.
bool Helper::SyncFileSystem(int fd, const QString& path, int* error) {
  LOG(INFO) << "[FileSystem] Forcing sync for path: " << path.toStdString();
  return ReportSync(path, FileOps::Get().syncfs(fd) != 0 ? errno : 0, error);
}

void Helper::RemoveFile(const QString& path) {
  const QString local =
      path.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive) ? QUrl(path).toLocalFile() : path;
  if (!local.isEmpty() && QFile::exists(local)) QFile::remove(local);
}

QString Helper::GetPreferenceFile() { return PathHelper::GetExeDir() + QStringLiteral("/pref.ini"); }

}  // namespace KOV
