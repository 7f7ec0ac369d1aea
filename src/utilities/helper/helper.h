// KOV::Helper: static functions shared across the program: the log folder and its retention
// sweep, version comparisons, translation file names, MD5 checks, small conversions, the host
// id, cloud base addresses, crash annotations, analytics system context, reply logging and the
// device's USB volume.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QJsonObject>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kov_build_config.h"

class QPixmap;

namespace KOV {

class Helper {
 public:
  Helper() = delete;

  // ---- Log folder and retention ----
  // Application data folder + "/log", created with its parents; returned even when creation fails.
  static QString LogDirectory();
  // Start-up sweep of the log folder: day folders 30 or more days old and plain files older
  // than 30 days are removed; hidden entries and "virtual_camera" folders are kept.
  static void CheckLogFilePath();
  // Removes a folder with all its content. Symbolic links are removed as links, never followed.
  static bool DelDirectory(const QString& path);

  // ---- Versions ----
  // offered/installed as "[v]N.N.N.N"; false (newer untouched) when either is malformed.
  static bool IsFirmwareNewerVersion(const QString& offered, const QString& installed, bool& newer);
  // Client versions such as "v1.2.0_build7"; true when a is newer than b.
  static bool IsClientNewVersion(QString a, QString b);
  // "[KOV_]N.N.N.N"; true when version >= reference.
  static bool IsKovFirmwareNewerOrEqual(const QString& version, const QString& reference);
  // Firmware generation 0, 1 or 2 (chooses how the device status is polled).
  static int GetKovFirmwareVersionRange(const QString& version);

  // ---- Translation files ----
  static QString GetJsonTranslationFile(const QString& language, const QString& folder);
  static QString GetAppBuiltinTranslationFiles(const QString& language);
  static QString GetUpdatedTranslationFiles(const QString& language);
  static QString GetQtLanguageFile(const QString& language);

  // ---- Files and checksums ----
  // The file ends with the 16-byte MD5 digest of everything before it.
  static bool CheckMd5(const QString& path);
  // MD5 of the file as 32 lower-case hex digits, compared exactly with md5.
  static bool CheckMd5(const QString& path, const QString& md5);
  // The same for a file open for reading at fd (read from where it stands; the descriptor stays
  // open); path names it in the log.
  static bool CheckMd5(int fd, const QString& path, const QString& md5);
  // MD5 of the file as Base64 (24 characters); empty when the file cannot be opened.
  static QString GetFileMd5(const QString& path);
  // Forces the file system that holds path (or, when path is gone, its folder) to disk. False,
  // with its E line and the error in *error when given, when it cannot be reached or the sync
  // fails: what was written may not be on the disk.
  static bool SyncFileSystemForPath(const QString& path, int* error = nullptr);
  // The same for the file system that the open descriptor fd lies on; path names it in the log.
  static bool SyncFileSystem(int fd, const QString& path, int* error = nullptr);
  // Deletes a file given as a path or a "file:" URL.
  static void RemoveFile(const QString& path);
  static QString GetPreferenceFile();

  // ---- Conversions ----
  static std::vector<std::string> splitStdString(const std::string& text, char delimiter);
  static std::string DecodeHexEscapes(const std::string& text);
  static std::string GetAiModeString(int mode);
  static double MapRange(double x, double in_min, double in_max, double out_min, double out_max);
  static void GetMonitorSize(std::vector<std::string>& sizes);
  static QByteArray pixmapToByteArray(const QPixmap& pixmap, const char* format);
  static void pixmapToMemoryStream(const std::shared_ptr<std::stringstream>& stream, const QPixmap& pixmap,
                                   const char* format);
  static std::string parseInt8Array(const int8_t* bytes);
  static std::string parseUint8Array(const uint8_t* bytes);

  // ---- Identity, cloud addresses, annotations, context ----
  // The host id (a v4 UUID) kept in <application data>/event/hostid.
  static QString GetHostUUID();
  // Summary-service base address for the cloud environment and the signed-in region.
  static QString GetServerUrl();
  // GetServerUrl() + "/deviceBinding".
  static QString GetBindingAboutInfoUrl();
  // Community chat link, empty when the system locale's country is China.
  static QString GetUrlBySystemRegion();
  static std::map<std::string, std::string> GetAnnotations();
  static void GetSystemContext(std::map<std::string, std::string>& context);
  // Interface language key matching the system locale.
  static QString GetSystemLanguage();
  // Logs the reply's request id (and, for developers, the reply with its credentials masked).
  static void LogRequestId(const QJsonObject& response, const QString& tag);
  // " Error code: <code>  Error info: <description>" for binding-service result codes.
  static std::string LogErrorCodeInfo(int code);

  // ---- The device's USB mass-storage volume ----
  static QString GetKovUSBPath(const QString& serial);
  // The device's block device ("sdb1") when it is attached but not mounted; empty otherwise.
  static QString GetKovUnmountedBlock(const QString& serial);
  // True when path lies on the device's volume; *device (when given) then gets the device number
  // of the volume's file system.
  static bool IsKovUSBPath(const QString& path, const QString& serial, dev_t* device = nullptr);

#if KOV_TEST_SEAMS
  // Test only: replaces the system locale used by the locale-dependent functions (nullopt: the real one).
  static void SetSystemLocaleForTest(const std::optional<QLocale>& locale);
  // Test only: forgets the host id kept in memory after a failed write.
  static void ResetHostIdForTest();
#endif
};

}  // namespace KOV
