/*
 * Builds the program's paths from two roots: the user's local application data folder and the
 * parent of the executable's folder. Downloads, caches, screenshots and updated translations hang
 * off the first, shipped settings and translations off the second. The plain builders only join
 * text, so the folder they name may not exist. The two cache getters create theirs when missing
 * and return the path even if that fails. Qt derives the roots from the application object and its
 * names, so these must be set up first.
 */
#include "utilities/helper/path_helper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "utilities/log/llog.h"

namespace KOV {

QString PathHelper::AppDataLocation() {
  // value(0) gives an empty string if Qt reports no location, where indexing would be out of
  // range.
  return QStandardPaths::standardLocations(QStandardPaths::AppLocalDataLocation).value(0);
}

QString PathHelper::GetExeDir() { return QCoreApplication::applicationDirPath(); }

// For an executable in "/opt/app/bin" this gives "/opt/app".
QString PathHelper::ResourceDir() {
  QDir dir(GetExeDir());
  dir.cdUp();  // stays in place when there is no parent
  return dir.path();
}

QString PathHelper::GetKovSettingsFileDir() { return ResourceDir() + QStringLiteral("/kov_system_setting"); }

QString PathHelper::GetTranslationFileDir() { return ResourceDir() + QStringLiteral("/translations"); }

// Ends in a slash, unlike its neighbours, because GetUpdatedTranslationFiles appends the file name
// directly.
QString PathHelper::GetCorTranslationFileDir() { return AppDataLocation() + QStringLiteral("/translations/"); }

QString PathHelper::InitSettingFilePath() { return AppDataLocation() + QStringLiteral("/startup.ini"); }

QString PathHelper::LocalDownloadPath() { return AppDataLocation() + QStringLiteral("/download"); }

QString PathHelper::LocalDownloadFirmwarePath() { return LocalDownloadPath() + QStringLiteral("/firmware"); }

QString PathHelper::LocalDownloadModelPath() { return LocalDownloadPath() + QStringLiteral("/model"); }

QString PathHelper::LocalDownloadClientPath() { return LocalDownloadPath() + QStringLiteral("/client"); }

QString PathHelper::GetScreenShotCacheDir() {
  const QString path = AppDataLocation() + QStringLiteral("/cache/shot_cache");
  const bool exists = QFileInfo::exists(path);
  LOG(INFO) << "[Screenshot] cache dir: " << path.toStdString() << " exists: " << exists;
  // The pictures show whatever was on the user's screens: the folder is the user's alone.
  constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner;
  constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                               QFileDevice::WriteOther | QFileDevice::ExeOther;
  if (!exists) {
    // Only the parent folders come from mkpath, with default permissions. The last one is created
    // with owner-only rights in a single step, so it is never briefly open to others.
    if (QDir().mkpath(QFileInfo(path).path()) && QDir().mkdir(path, kOwnerOnly)) {
      LOG(INFO) << "[Screenshot] created dir " << path.toStdString();
    } else {
      LOG(WARNING) << "[Screenshot] failed to create dir " << path.toStdString();
    }
  } else if ((QFile::permissions(path) & kOthers) != 0 && !QFile::setPermissions(path, kOwnerOnly)) {
    LOG(ERROR) << "[Screenshot] cannot make the cache dir private: " << path.toStdString();
  }
  const QFileInfo info(path);
  LOG(INFO) << "[Screenshot] cache dir writable: " << info.isWritable() << " exists after check: " << info.exists();
  return path;
}

QString PathHelper::GetTrackingDataCacheDir() {
  const QString path = AppDataLocation() + QStringLiteral("/cache/tracking_cache");
  if (!QFileInfo::exists(path) && !QDir().mkpath(path)) {
    LOG(WARNING) << "failed to create dir " << path.toStdString();
  }
  return path;
}

QString PathHelper::ScreenShotPath() { return AppDataLocation() + QStringLiteral("/screen"); }

QString PathHelper::CroppedScreenPath() { return ScreenShotPath() + QStringLiteral("/cropped_screen.jpg"); }

// Joins prefix, local time to the millisecond, process id and a random number from 0 to 9999
// padded to four digits, as in "shot_20250131_142530123_4711_0042.jpg". The extension is passed
// without its dot.
QString PathHelper::generateUniqueFileName(const QString& prefix, const QString& extension) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz"));
  const quint32 random = QRandomGenerator::global()->bounded(10000u);
  const QString number = QStringLiteral("%1_%2")
                             .arg(QCoreApplication::applicationPid())
                             .arg(random, 4, 10, QLatin1Char('0'));
  // The four-argument arg() fills all places in one pass, so a "%1" inside the prefix is not
  // replaced.
  return QStringLiteral("%1_%2_%3.%4").arg(prefix, stamp, number, extension);
}

}  // namespace KOV
