// KOV::Helper: the log folder, its start-up retention sweep and recursive folder removal.
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"

namespace KOV {

namespace {
constexpr int kKeepDays = 30;
constexpr qint64 kMaxFileAgeSecs = 2591999;  // a plain file older than this (30 days) goes

// Removes one listed entry that is not a real folder: a file, or a link of any kind.
bool RemoveEntry(const QFileInfo& info) { return QFile::remove(info.absoluteFilePath()); }
}  // namespace

QString Helper::LogDirectory() {
  const QString path = PathHelper::AppDataLocation() + QStringLiteral("/log");
  QDir().mkpath(path);
  return path;
}

void Helper::CheckLogFilePath() {
  const QDir logDir(LogDirectory());
  const QDate today = QDate::currentDate();
  const qint64 now = QDateTime::currentDateTime().toSecsSinceEpoch();
  const QFileInfoList entries = logDir.entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isDir()) {
      const QString name = entry.fileName();
      if (name.contains(QStringLiteral("virtual_camera"), Qt::CaseInsensitive)) continue;
      const QDate day = QDate::fromString(name, QStringLiteral("yyyy_MM_dd"));
      if (day.isValid() && day.daysTo(today) >= kKeepDays) DelDirectory(entry.absoluteFilePath());
    } else if (entry.isFile()) {
      const qint64 age = now - entry.lastModified().toSecsSinceEpoch();
      if (age > kMaxFileAgeSecs) RemoveEntry(entry);
    }
  }
}

bool Helper::DelDirectory(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo self(path);
  // A link is removed as a link; whatever it points to stays untouched.
  if (self.isSymLink()) return QFile::remove(path);
  if (!self.exists()) return true;

  const QDir dir(path);
  const QFileInfoList entries =
      dir.entryInfoList(QDir::Dirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isDir()) {
      RemoveEntry(entry);
    } else {
      DelDirectory(entry.absoluteFilePath());
    }
  }
  return QDir().rmdir(self.absoluteFilePath());
}

}  // namespace KOV
