// The translation update of NetWorkUpgrade: the check against the production product service,
// the archive download and its unpacking into the downloaded-translations folder.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <utility>

#include "modules/translation/translation_archive.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/upgrade_urls.h"
#include "settings/app_settings.h"
#include "utilities/common/network_manager.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// The downloaded-translations folder without its trailing "/".
QString TranslationFolder() {
  // The size test keeps a lone "/" whole, since chopping it would leave an empty path;
  // "/data/tr//" becomes "/data/tr". InstallArchive adds its own "/" before the archive name.
  QString folder = PathHelper::GetCorTranslationFileDir();
  while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return folder;
}

void LogArchiveTooLarge(qint64 bytes) {
  LOG(ERROR) << "translation archive too large: " << bytes << " bytes";
}

}  // namespace

// Starts a chain in which each step begins the next from a reply's finished signal:
// OnTranslationInfoReply reads the offer, the overload taking it decides on the download, and
// OnTranslationZipReply hands the bytes to a worker. Nothing is returned to the caller; a step
// that fails ends the chain.
void NetWorkUpgrade::UpdateTranslation() {
  // The production service, whatever the cloud environment.
  NetworkParams params;
  params.transferTimeoutMs = checkTimeoutMs;
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(
      UpgradeUrls::ProductBase(true) + QStringLiteral("translation/kov-desktop"), {}, params);
  connect(reply, &QNetworkReply::finished, this, [this, reply] { OnTranslationInfoReply(reply); });
}

void NetWorkUpgrade::OnTranslationInfoReply(QNetworkReply* reply) {
  try {
    // A reply that is not open gives an empty body. One that never got an HTTP answer has no
    // status attribute, which reads as 0 and so lands in the error branch below.
    const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
      LOG(ERROR) << "response status code: " << status << " ;result: " << body.toStdString();
    } else {
      // Text that is no JSON object does not throw here: it parses to an empty object, whose code
      // reads as 0. The fields then stay empty, and the test for an empty url ends the update.
      const QJsonObject root = QJsonDocument::fromJson(body).object();
      const int code = root.value(QLatin1String("code")).toInt(0);
      if (code != 0) {
        LOG(ERROR) << "check new client return code : " << code;
      } else {
        const QJsonObject translation =
            root.value(QLatin1String("data")).toObject().value(QLatin1String("translation")).toObject();
        TranslationInfo info;
        info.app = translation.value(QLatin1String("app")).toString();
        info.isEnabled = translation.value(QLatin1String("isEnabled")).toBool(false);
        info.url = translation.value(QLatin1String("url")).toString();
        info.version = translation.value(QLatin1String("version")).toString();
        LOG(INFO) << "get new translation version: " << info.version.toStdString();
        UpdateTranslation(info);
      }
    }
  } catch (const std::exception&) {
    LOG(ERROR) << "Failed To Parse Json";
  }
  // Reached after a bad status, an error code and a caught exception alike. Deletion is deferred
  // because this runs inside the reply's own finished signal.
  reply->deleteLater();
}

void NetWorkUpgrade::UpdateTranslation(const TranslationInfo& info) {
  const QString stored = AppSettings::Singleton()->CurrentTranslationVersion();
  // Versions are compared for equality, not order, so an older version on offer is installed too.
  // With nothing stored yet the test is skipped, so that an offer without a version does not pass
  // as the latest.
  if (!stored.isEmpty() && stored == info.version) {
    LOG(INFO) << " Translation is latest! version: " << stored.toStdString();
    return;
  }
  if (info.url.isEmpty()) {
    LOG(ERROR) << " Download url is empty";
    return;
  }
  if (!UpgradeUrls::IsHttps(info.url)) {
    LOG(ERROR) << "download url is not https: " << UpgradeUrls::ForLog(info.url).toStdString();
    return;
  }
  // A set the service switched off is not installed; the texts in use stay.
  if (!info.isEnabled) {
    LOG(INFO) << "translation set is switched off, not installed: " << info.version.toStdString();
    return;
  }

  NetworkParams params;
  params.transferTimeoutMs = checkTimeoutMs;
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(info.url, {}, params);
  // An archive announced or growing past the limit is not received any further.
  auto refuseAbove = [reply](qint64 size) {
    // Both signals below come here, possibly many times; the WasAborted test keeps it to one log
    // line and one abort. A size of exactly kMaxArchiveBytes passes.
    if (size <= TranslationArchive::kMaxArchiveBytes || NetWorkManager::WasAborted(reply)) return;
    LogArchiveTooLarge(size);
    NetWorkManager::Abort(reply);
  };
  connect(reply, &QNetworkReply::metaDataChanged, this, [reply, refuseAbove] {
    // Without a Content-Length the header reads as 0 and passes; the progress signal then has to
    // catch the size.
    refuseAbove(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
  });
  // The total is -1 while the length is unknown, so the larger value is what counts: 4096 received
  // of -1 gives 4096, while 4096 of an announced 900000 gives 900000 and can stop the download
  // early.
  connect(reply, &QNetworkReply::downloadProgress, this,
          [refuseAbove](qint64 received, qint64 total) { refuseAbove(std::max(received, total)); });
  // The offer is captured by value, because the caller's object is gone by the time the download
  // ends.
  connect(reply, &QNetworkReply::finished, this, [this, reply, info] { OnTranslationZipReply(reply, info); });
}

void NetWorkUpgrade::OnTranslationZipReply(QNetworkReply* reply, const TranslationInfo& info) {
  // A reply aborted here (too large) is not used, even when all of it had arrived already.
  if (reply->error() != QNetworkReply::NoError || NetWorkManager::WasAborted(reply)) {
    reply->deleteLater();
    return;
  }
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  // The limit is applied once more to the bytes really read, whatever was announced or reported as
  // progress.
  if (body.size() > TranslationArchive::kMaxArchiveBytes) {
    LogArchiveTooLarge(body.size());
    return;
  }

  // Writing and unpacking run on a worker thread; the version is stored back on this thread.
  const QString folder = TranslationFolder();
  // The archive, folder and offer are captured by value, as this method has returned before the
  // worker is done with them.
  QThreadPool::globalInstance()->start([this, body, folder, info] {
#if KOV_TEST_SEAMS
    if (unpackObserverForTest_) unpackObserverForTest_();
#endif
    // After a failure the stored version stays as it was, so the next check does not take this set
    // for the latest and can try it again.
    if (!InstallArchive(body, folder)) return;
    QMetaObject::invokeMethod(
        this, [info] { AppSettings::Singleton()->SetTranslationVersion(info.version); }, Qt::QueuedConnection);
  });
}

// Writes the archive into the folder it is unpacked to, then removes it. True only when Extract
// succeeded; a failed write skips the unpacking but still goes through the removal.
bool NetWorkUpgrade::InstallArchive(const QByteArray& body, const QString& folder) {
  // Only the last level is made, so the parent must exist. The result is not looked at here:
  // without the folder, opening the archive fails below.
  if (!QDir(folder).exists()) QDir().mkdir(folder);

  const QString archivePath = folder + QLatin1Char('/') + QLatin1String(TranslationArchive::kArchiveName);
  if (QFile::exists(archivePath)) QFile::remove(archivePath);
  QFile archive(archivePath);
  if (!archive.open(QIODevice::WriteOnly)) {
    LOG(ERROR) << "failed to convert reply to download image";
    return false;
  }
  // Both an error (-1) and a short write differ from the body's size and count as failed.
  const bool written = archive.write(body) == body.size();
  // Closed before Extract opens the file by its path, so that no bytes are left in this object's
  // buffer.
  archive.close();

  bool installed = false;
  if (!written) {
    LOG(ERROR) << "failed to convert reply to download image";
  } else {
    installed = TranslationArchive::Extract(archivePath, folder);
  }
  // A new set took the previous folder, and the archive in it, away.
  if (QFile::exists(archivePath) && !QFile::remove(archivePath)) {
    LOG(WARNING) << "failed to remove " << archivePath.toStdString();
  }
  return installed;
}

#if KOV_TEST_SEAMS
void NetWorkUpgrade::SetUnpackObserverForTest(std::function<void()> observer) {
  unpackObserverForTest_ = std::move(observer);
}
#endif

// Unpacks an archive already on disk, on the caller's thread, and leaves both the stored version
// and the archive's removal out of it.
bool NetWorkUpgrade::ExtractTranslationFile(const QString& path) {
  return TranslationArchive::Extract(path, TranslationFolder());
}

}  // namespace KOV
