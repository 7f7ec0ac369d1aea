// Names every folder and file location of the application, so that no other component builds
// such a path itself. Two roots: the application data folder and the resource folder
// (the executable's folder, one level up).
#pragma once

#include <QString>

namespace KOV {

class PathHelper {
 public:
  PathHelper() = delete;

  // First application-local data location (everything the program writes lives below it).
  static QString AppDataLocation();
  // Folder of the running executable.
  static QString GetExeDir();

  // Resource folder + "/kov_system_setting": language, country and time-zone tables.
  static QString GetKovSettingsFileDir();
  // Resource folder + "/translations": translations shipped with the application (no trailing "/").
  static QString GetTranslationFileDir();
  // Application data folder + "/translations/": downloaded translations (with a trailing "/").
  static QString GetCorTranslationFileDir();

  // Application data folder + "/startup.ini".
  static QString InitSettingFilePath();

  // Application data folder + "/download" and its three sub-folders; none is created here.
  static QString LocalDownloadPath();
  static QString LocalDownloadFirmwarePath();
  static QString LocalDownloadModelPath();
  static QString LocalDownloadClientPath();

  // Application data folder + "/cache/shot_cache", created with its parents on every call; the
  // folder itself is the user's alone (0700).
  static QString GetScreenShotCacheDir();
  // Application data folder + "/cache/tracking_cache", created with its parents.
  static QString GetTrackingDataCacheDir();

  // Application data folder + "/screen" and the cropped screen file in it.
  static QString ScreenShotPath();
  static QString CroppedScreenPath();

  // "<prefix>_<yyyyMMdd_hhmmsszzz>_<pid>_<4-digit random>.<extension>" (a name, no folder).
  static QString generateUniqueFileName(const QString& prefix, const QString& extension);

 private:
  static QString ResourceDir();
};

}  // namespace KOV
