/*
 * Keeps crash reports in two sub-folders of one database folder, beside a small JSON settings
 * file. Initialize creates the folders while Open only checks for them, and both return null
 * unless the two sub-folders are in place. Settings are not cached: each call goes to the file, so
 * a change made by another process is seen by the next read.
 */
#include "app_monitor/crash_monitor/crash_report_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace kiln {

namespace {
const char kSettingsFile[] = "/settings.json";
const char kPending[] = "/pending";
const char kCompleted[] = "/completed";
}  // namespace

bool CrashReportDatabase::Settings::SetUploadsEnabled(bool enabled) {
  QSaveFile file(path_);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QJsonObject settings;
  settings.insert(QStringLiteral("uploads_enabled"), enabled);
  file.write(QJsonDocument(settings).toJson(QJsonDocument::Compact));
  // commit() renames a temporary file over the old one, so a reader never meets half-written
  // settings; an earlier write error makes it return false.
  return file.commit();
}

bool CrashReportDatabase::Settings::GetUploadsEnabled(bool* enabled) const {
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QJsonValue value = QJsonDocument::fromJson(file.read(4096)).object().value(QStringLiteral("uploads_enabled"));
  // Broken JSON, a missing key and a non-boolean value all end here, with *enabled left as the
  // caller set it.
  if (!value.isBool()) return false;
  *enabled = value.toBool();
  return true;
}

CrashReportDatabase::CrashReportDatabase(const QString& path)
    : path_(path), settings_(path + QLatin1String(kSettingsFile)) {}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Initialize(const QString& path) {
  QDir dir;
  if (!dir.mkpath(path + QLatin1String(kPending)) || !dir.mkpath(path + QLatin1String(kCompleted))) return nullptr;
  return std::unique_ptr<CrashReportDatabase>(new CrashReportDatabase(path));
}

std::unique_ptr<CrashReportDatabase> CrashReportDatabase::Open(const QString& path) {
  if (!QFileInfo(path + QLatin1String(kPending)).isDir() || !QFileInfo(path + QLatin1String(kCompleted)).isDir()) {
    return nullptr;
  }
  return std::unique_ptr<CrashReportDatabase>(new CrashReportDatabase(path));
}

QString CrashReportDatabase::PendingPath() const { return path_ + QLatin1String(kPending); }

QString CrashReportDatabase::CompletedPath() const { return path_ + QLatin1String(kCompleted); }

QStringList CrashReportDatabase::PruneReports(const QString& folder, int keep) {
  QFileInfoList reports = QDir(folder).entryInfoList({QStringLiteral("*.crash")}, QDir::Files);
  std::sort(reports.begin(), reports.end(), [](const QFileInfo& a, const QFileInfo& b) {
    const QDateTime ta = a.lastModified();
    const QDateTime tb = b.lastModified();
    return ta != tb ? ta > tb : a.fileName() > b.fileName();
  });
  QStringList failed;
  // With 23 reports and keep 20, indexes 20 to 22 (the oldest) are removed; a negative keep counts
  // as 0 and removes all.
  for (qsizetype i = std::max(keep, 0); i < reports.size(); ++i) {
    if (!QFile::remove(reports[i].filePath())) failed << reports[i].filePath();
  }
  return failed;
}

}  // namespace kiln
