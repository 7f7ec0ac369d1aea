// The downloaded package store of the settings object: thin entries over PackageStore with the
// application's download folders. None of them touches a member, so worker threads may call them.
#include "settings/app_settings.h"
#include "settings/package_store.h"
#include "utilities/helper/path_helper.h"

namespace KOV {

// Takes a package held whole in memory; StoreDownloadedClient serves one that is already a file on
// disk. Both pass the same folder, the one GetDownloadedClient searches.
bool AppSettings::UpdateDownloadeClient(const QString& version, const QByteArray& bytes) {
  return PackageStore::StoreClient(PathHelper::LocalDownloadClientPath(), version, bytes);
}

bool AppSettings::StoreDownloadedClient(const QString& version, const QString& downloadedPath,
                                        const QString& fileName) {
  return PackageStore::StoreClientFile(PathHelper::LocalDownloadClientPath(), version, downloadedPath, fileName);
}

bool AppSettings::GetDownloadedClient(QString& version) {
  return PackageStore::FindClient(PathHelper::LocalDownloadClientPath(), version);
}

// The caller chooses the target here, and no version or product id is passed on. The
// three-argument overload works out the path itself and passes both.
bool AppSettings::UpdateDownloadedFirmware(const QString& path, const QByteArray& bytes) {
  return PackageStore::WriteWhole(path, bytes);
}

bool AppSettings::UpdateDownloadedFirmware(const QString& version, const QByteArray& bytes, uint16_t productId) {
  // productId reaches the store call but does not affect the target path, since LocalFirmwarePath
  // ignores it.
  return PackageStore::StorePackageWithMarkers(PathHelper::LocalDownloadFirmwarePath(), LocalFirmwarePath(productId),
                                               version, bytes, productId);
}

bool AppSettings::GetDownloadedFirmware(QString& version, uint16_t productId) {
  return PackageStore::FindPackageVersion(PathHelper::LocalDownloadFirmwarePath(), version, productId);
}

bool AppSettings::UpdateDownloadedModel(const QString& path, const QByteArray& bytes) {
  // Goes through Append, while the firmware overload with the same arguments goes through
  // WriteWhole, so the two are not interchangeable.
  return PackageStore::Append(path, bytes);
}

bool AppSettings::GetDownloadedModel(QString& version, uint16_t productId) {
  return PackageStore::FindPackageVersion(PathHelper::LocalDownloadModelPath(), version, productId);
}

// The id is unused, so products 1 and 2 both get "software.swu" in the firmware folder: one path
// serves every product.
QString AppSettings::LocalFirmwarePath(uint16_t /*productId*/) {
  return PathHelper::LocalDownloadFirmwarePath() + QStringLiteral("/software.swu");
}

// As with firmware, one path serves every product, under a different file name.
QString AppSettings::LocalModelPath(uint16_t /*productId*/) {
  return PathHelper::LocalDownloadModelPath() + QStringLiteral("/software_model.swu");
}

bool AppSettings::syncFileToStorage(QFile& file) { return PackageStore::SyncOpenFile(file); }

void AppSettings::RemoveDownloadFile() {}

}  // namespace KOV
