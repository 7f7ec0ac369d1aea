/*
 * Sends the version checks of the client, firmware and model tasks and turns each answer into a
 * VersionInfo. The public entry points choose path and headers, StartCheck sends the request under
 * a fresh serial number, and the finished handler lets only the task's newest check through to
 * FinishCheck, which parses the body and calls the task back. Failures travel the same way, as a
 * default VersionInfo. The map latestCheck_ ties the steps together: it is written when a check
 * starts and cleared when its reply is accepted.
 */
#include "modules/upgrade/network_upgrade.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkReply>

#include <exception>

#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/upgrade_task.h"
#include "modules/upgrade/upgrade_urls.h"
#include "settings/app_settings.h"
#include "utilities/common/network_manager.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

const QString kTobPrefix = QStringLiteral("EKOV");
const QString kTobSuffix = QStringLiteral("_tob");

// A missing key or a value that is not a string gives an empty string.
QString StringOf(const QJsonObject& object, const char* key) { return object.value(QLatin1String(key)).toString(); }

// "file_size": a JSON number or a decimal text; 0 otherwise.
qint64 SizeOf(const QJsonValue& value) {
  // A number that is not whole, such as 12.5, gives the default 0.
  if (value.isDouble()) return value.toInteger(0);
  if (value.isString()) {
    bool ok = false;
    // The whole text has to be a number: "1048576" gives 1048576, while "10 MB" or an empty text
    // gives 0.
    const qint64 size = value.toString().toLongLong(&ok);
    return ok ? size : 0;
  }
  return 0;
}

}  // namespace

NetWorkUpgrade* NetWorkUpgrade::Singleton() {
  static NetWorkUpgrade instance;
  return &instance;
}

#if KOV_TEST_SEAMS
void NetWorkUpgrade::SetTimingForTest(int checkTimeout, int downloadTimeout, int retryDelay) {
  if (checkTimeout > 0) checkTimeoutMs = checkTimeout;
  if (downloadTimeout > 0) downloadTimeoutMs = downloadTimeout;
  if (retryDelay > 0) retryDelayMs = retryDelay;
}

void NetWorkUpgrade::ResetTimingForTest() {
  checkTimeoutMs = kCheckTimeoutMs;
  downloadTimeoutMs = kDownloadTimeoutMs;
  // Repeats the initial value of retryDelayMs in the class, which has no named constant; the two
  // must be changed together.
  retryDelayMs = 2000;
}
#endif

// The match is exact and case-sensitive: "ko" gives "ko_kr", while "KO" or an unlisted language
// falls back to "en_us".
QString NetWorkUpgrade::ToReleaseNoteLocale(const QString& language) {
  static const std::pair<const char*, const char*> kLocales[] = {
      {"Chinese-Traditional", "zh_tw"}, {"ko", "ko_kr"}, {"Chinese-Simplified", "zh_cn"},
      {"es", "es_es"},                  {"ja", "ja_jp"}, {"fr", "fr_fr"},
      {"de", "de_de"},                  {"it", "it_it"}, {"ru", "ru_ru"},
  };
  for (const auto& [ui, locale] : kLocales) {
    if (language == QLatin1String(ui)) return QLatin1String(locale);
  }
  return QStringLiteral("en_us");
}

void NetWorkUpgrade::GetClientVerInfo(ClientUpgradeTask* task) {
  if (!task) return;
  // The client check passes no serial or version; StartCheck sends the client id header in place
  // of the device headers.
  StartCheck(task, CheckKind::Client, QLatin1String(BuildConfig::kClientCheckPath), QString(), QString());
}

void NetWorkUpgrade::CheckNewFirmware(FirmwareUpgradeTask* task) {
  if (!task) return;
  const QString version = task->CurVersion();
  QString path = QStringLiteral("upgrade/kov_firmware");
  // The installed version picks the path: one starting with "EKOV" asks
  // "upgrade/kov_firmware_tob", any other "upgrade/kov_firmware".
  if (version.startsWith(kTobPrefix)) path += kTobSuffix;
  StartCheck(task, CheckKind::Firmware, path, task->SerialNum(), version);
}

void NetWorkUpgrade::CheckNewFirmwareModel(FirmwareModelUpgradeTask* task) {
  if (!task) return;
  // The path follows the device's firmware edition; the header carries the model version.
  QString path = QStringLiteral("upgrade/kov_model");
  if (task->GetFirmwareVersion().startsWith(kTobPrefix)) path += kTobSuffix;
  StartCheck(task, CheckKind::Model, path, task->SerialNum(), task->CurVersion());
}

void NetWorkUpgrade::StartCheck(UpgradeTask* task, CheckKind kind, const QString& relativePath,
                                const QString& deviceSerial, const QString& firmwareVersion) {
  const bool production = AppSettings::Singleton()->cloudEnvironmentType() == 2;
  NetworkParams params;
  params.transferTimeoutMs = checkTimeoutMs;
  if (kind == CheckKind::Client) {
    params.clientIdHeader = true;
  } else {
    params.deviceHeaders = true;
    params.deviceSerial = deviceSerial;
    params.firmwareVersion = firmwareVersion;
  }
  QNetworkReply* reply = NetWorkManager::Singleton()->Get(UpgradeUrls::ProductBase(production) + relativePath, {}, params);

  // With the reply as context object, the connection disappears together with the reply, so a
  // later shouldClose cannot reach a deleted one.
  connect(task, &UpgradeTask::shouldClose, reply, [reply] { NetWorkManager::Abort(reply); });
  const QPointer<UpgradeTask> guard(task);
  // The raw pointer serves only as a map key and is not dereferenced; unlike guard it keeps its
  // value when the task is destroyed, so the entry can still be found and removed.
  const UpgradeTask* key = task;
  const quint64 serial = ++checkSerial_;
  // Replaces the serial of an earlier check. If checks 1 and 2 of one task overlap, the map holds
  // 2: reply 1 is dropped whenever it arrives, and reply 2 is accepted.
  latestCheck_.insert(key, serial);
  connect(reply, &QNetworkReply::finished, this, [this, guard, reply, kind, key, serial] {
    if (!TakeLatestCheck(key, serial)) {
      // Replies finish in any order: the answer to an older check must not replace a newer one.
      LOG(INFO) << "dropping the reply of a superseded version check";
      if (guard) disconnect(guard, nullptr, reply, nullptr);
      reply->deleteLater();
      return;
    }
    switch (kind) {
      case CheckKind::Client: OnClientVersionReply(guard, reply); break;
      case CheckKind::Firmware: OnFirmwareVersionReply(guard, reply); break;
      case CheckKind::Model: OnModelVersionReply(guard, reply); break;
    }
  });
}

bool NetWorkUpgrade::TakeLatestCheck(const UpgradeTask* task, quint64 serial) {
  const auto latest = latestCheck_.constFind(task);
  if (latest == latestCheck_.cend() || latest.value() != serial) return false;
  // Removing the accepted entry keeps the map down to checks in flight, and a serial can be taken
  // only once.
  latestCheck_.erase(latest);
  return true;
}

void NetWorkUpgrade::OnClientVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply) {
  FinishCheck(task, reply, CheckKind::Client);
}

void NetWorkUpgrade::OnFirmwareVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply) {
  FinishCheck(task, reply, CheckKind::Firmware);
}

void NetWorkUpgrade::OnModelVersionReply(const QPointer<UpgradeTask>& task, QNetworkReply* reply) {
  FinishCheck(task, reply, CheckKind::Model);
}

void NetWorkUpgrade::FinishCheck(const QPointer<UpgradeTask>& task, QNetworkReply* reply, CheckKind kind) {
  // The transfer is over, so a shouldClose from here on must not abort this reply.
  if (task) disconnect(task, nullptr, reply, nullptr);
  const bool client = kind == CheckKind::Client;
  VersionInfo info;
  // An aborted or timed-out reply is closed: nothing of its body can be read any more.
  const QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
  // Without an HTTP response the attribute is empty and reads as 0, which fails the test for 200.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

  // A transfer that ended after the headers has status 200 and a partial body: it does not count.
  if (reply->error() != QNetworkReply::NoError || status != 200) {
    LOG(ERROR) << "response status code: " << status << " ; result: " << body.toStdString();
  } else {
    try {
      QJsonParseError parseError;
      const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
      const QJsonObject root = document.object();
      const int code = root.value(QLatin1String("code")).toInt(0);
      // This test has to come before the one on code: an unreadable body yields an empty object,
      // whose missing code reads as 0 and would pass for success.
      if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // A maintenance page or a cut body is no answer: the check failed.
        LOG(ERROR) << "version check reply is not a JSON object";
      } else if (code != 0) {
        LOG(ERROR) << (client ? "check new client return code : " : "check new firmware return code : ") << code;
      } else {
        // Each missing level yields an empty object, so an answer without appVersion still ends
        // with ok set, but with an empty version and URL.
        const QJsonObject appVersion =
            root.value(QLatin1String("data")).toObject().value(QLatin1String("appVersion")).toObject();
        info.version = StringOf(appVersion, "version");
        info.downloadUrl = StringOf(appVersion, "download_url");
        info.important = appVersion.value(QLatin1String("important_tag")).toBool(false);
        info.fileSize = SizeOf(appVersion.value(QLatin1String("file_size")));
        if (client) {
          info.forced = appVersion.value(QLatin1String("forced")).toBool(false);
        } else {
          info.md5 = StringOf(appVersion, "file_md5");
        }
        LOG(INFO) << (client ? "get new client version: " : "get new fw version: ") << info.version.toStdString();

        const QJsonObject descriptions = appVersion.value(QLatin1String("descriptions")).toObject();
        const QString locale = ToReleaseNoteLocale(AppSettings::Singleton()->curLanguage());
        // Notes in the UI language win; without an entry for that locale the English ones are
        // used.
        const QJsonObject note = descriptions.contains(locale)
                                     ? descriptions.value(locale).toObject()
                                     : descriptions.value(QLatin1String("en_us")).toObject();
        if (note.contains(QLatin1String("note"))) info.notes = StringOf(note, "note");
        info.ok = true;

        // Packages come over https only.
        if (!info.downloadUrl.isEmpty() && !UpgradeUrls::IsHttps(info.downloadUrl)) {
          LOG(ERROR) << "download url is not https: " << UpgradeUrls::ForLog(info.downloadUrl).toStdString();
          // Resets everything, including the ok set just above, so the task sees a failed check
          // and not a version without a usable URL. An empty URL does not come here.
          info = VersionInfo();
        }
      }
    } catch (const std::exception&) {
      LOG(ERROR) << "Failed To Parse Json";
    }
  }

  // deleteLater only takes effect back in the event loop. The callback comes last, when the map
  // entry is already gone, so the task may start its next check from inside it.
  reply->deleteLater();
  if (task) task->CheckNewCallBack(info);
}

}  // namespace KOV
