// KOV::Helper: host id, cloud base addresses, crash annotations, analytics system context,
// system language and the logging of cloud replies.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSaveFile>
#include <QUuid>

#include "kov_build_config.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/system_linux.h"

namespace KOV {

namespace {

constexpr char kApplicationName[] = "Corvane Zorva Controller";

// Shared by GetAnnotations and GetSystemContext, so both report the same product text.
std::string DisplayNameWithVersion() {
  return std::string(kApplicationName) + " " + BuildConfig::kAppVersion;
}

// ---- host id state ----
QMutex g_hostIdMutex;
// Guarded by g_hostIdMutex. It keeps the id stable for the life of the process when nothing could
// be stored on disk.
QString g_unsavedHostId;  // made in this process when the file could not be written

// Accepts only non-empty, printable ASCII (0x20 to 0x7E). A damaged file whose bytes decode to
// control or replacement characters is thereby rejected, and GetHostUUID goes on to another id.
bool IsUsableHostId(const QString& id) {
  if (id.isEmpty()) return false;
  for (const QChar c : id) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
  }
  return true;
}

// ---- system locale ----
QMutex g_localeMutex;
// Empty unless SetSystemLocaleForTest has set it; read and written under g_localeMutex.
std::optional<QLocale> g_localeOverride;

QLocale SystemLocale() {
  QMutexLocker lock(&g_localeMutex);
  return g_localeOverride ? *g_localeOverride : QLocale::system();
}

// Gives the English name of the language, such as "German", not a code such as "de".
std::string SystemLanguageName() { return QLocale::languageToString(SystemLocale().language()).toStdString(); }

// ---- reply logging ----
const QString kMask = QStringLiteral("***");

// Walks objects and arrays to any depth and replaces the whole value of the two named keys,
// whatever its type. For example, {"data":[{"bindKey":"x","n":1}]} becomes
// {"data":[{"bindKey":"***","n":1}]}. Key names are matched by exact case. It works on copies, so
// the caller's reply is unchanged.
QJsonValue MaskCredentials(const QJsonValue& value) {
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (it.key() == QLatin1String("bindKey") || it.key() == QLatin1String("deviceToken")) {
        it.value() = kMask;
      } else {
        it.value() = MaskCredentials(it.value());
      }
    }
    return object;
  }
  if (value.isArray()) {
    QJsonArray array = value.toArray();
    for (auto it = array.begin(); it != array.end(); ++it) *it = MaskCredentials(*it);
    return array;
  }
  return value;
}

// Looks at the top level first, then inside "data", trying both spellings at each level. The first
// key present decides: if its value is not a string, toString gives an empty text, the search
// stops and LogRequestId reports the id as not found.
QString FindRequestId(const QJsonObject& response) {
  const QString keys[] = {QStringLiteral("requestId"), QStringLiteral("requestid")};
  for (const QString& key : keys) {
    if (response.contains(key)) return response.value(key).toString();
  }
  // A "data" that is missing or not an object turns into an empty object, so the lookups below
  // simply fail.
  const QJsonObject data = response.value(QStringLiteral("data")).toObject();
  for (const QString& key : keys) {
    if (data.contains(key)) return data.value(key).toString();
  }
  return QString();
}

}  // namespace

#if KOV_TEST_SEAMS
void Helper::SetSystemLocaleForTest(const std::optional<QLocale>& locale) {
  QMutexLocker lock(&g_localeMutex);
  g_localeOverride = locale;
}

// Forgets only the id held in memory; an id already stored in the file is still found by the next
// GetHostUUID.
void Helper::ResetHostIdForTest() {
  QMutexLocker lock(&g_hostIdMutex);
  g_unsavedHostId.clear();
}
#endif

// Tries three sources in order: the stored file, the id this process could not save, then a new
// UUID. The file is read again on each call, so a usable id that appears there takes precedence
// over the one in memory.
QString Helper::GetHostUUID() {
  // One caller at a time, so that concurrent first calls agree on one id.
  QMutexLocker lock(&g_hostIdMutex);
  const QString folder = PathHelper::AppDataLocation() + QStringLiteral("/event");
  QDir().mkpath(folder);
  const QString path = folder + QStringLiteral("/hostid");

  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Trimming lets a file that ends in a newline still count as usable.
    const QString stored = QString::fromUtf8(file.readAll()).trimmed();
    if (IsUsableHostId(stored)) return stored;
  }
  // Must come before a new id is made: after one failed write, later calls return the same id and
  // do not try to write again.
  if (!g_unsavedHostId.isEmpty()) return g_unsavedHostId;

  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  const QByteArray bytes = id.toLocal8Bit();
  QSaveFile save(path);
  // QSaveFile writes to a temporary file and puts it in place at commit, so an interrupted write
  // leaves no half-written id. A failed open, a short write or a failed commit all lead to the
  // fallback below.
  if (save.open(QIODevice::WriteOnly) && save.write(bytes) == bytes.size() && save.commit()) return id;

  LOG(ERROR) << "Write uuid failed.";
  g_unsavedHostId = id;
  return id;
}

// The environment is decided first and the region second. Test separates only CN from the rest,
// and PreRelease ignores the region. Any other environment value counts as release, where a region
// other than CN or US, including an empty one, goes to the EU host.
QString Helper::GetServerUrl() {
  const AppSettings* settings = AppSettings::Singleton();
  const int environment = settings->cloudEnvironmentType();
  const QString region = settings->GetRegion();
  CloudHost host;
  if (environment == CommonEnums::Test) {
    host = region == QLatin1String("CN") ? CloudHost::SummaryTestCN : CloudHost::SummaryTestOther;
  } else if (environment == CommonEnums::PreRelease) {
    host = CloudHost::SummaryPreRelease;
  } else if (region == QLatin1String("CN")) {
    host = CloudHost::SummaryReleaseCN;
  } else if (region == QLatin1String("US")) {
    host = CloudHost::SummaryReleaseUS;
  } else {
    host = CloudHost::SummaryReleaseEU;
  }
  return CloudHosts::Get(host) + QStringLiteral("/summary-service");
}

QString Helper::GetBindingAboutInfoUrl() { return GetServerUrl() + QStringLiteral("/deviceBinding"); }

// Decided by the territory of the system locale, not by the region in the settings that
// GetServerUrl uses. An empty string means there is no link to offer, so callers must allow for
// it.
QString Helper::GetUrlBySystemRegion() {
  const QString country = QLocale::territoryToString(SystemLocale().territory());
  if (country.compare(QLatin1String("China"), Qt::CaseInsensitive) == 0) return QString();
  return QString::fromUtf8(BuildConfig::kChatLink);
}

// Builds a fresh map in which flags and numbers are also text, such as "true" and "5", because the
// map holds only strings. It calls GetHostUUID, so the first call may create the id file.
std::map<std::string, std::string> Helper::GetAnnotations() {
  const QString hostId = GetHostUUID();
  LOG(INFO) << "account_id: " << hostId.toStdString();
  const AppSettings* settings = AppSettings::Singleton();
  const bool preRelease = settings->cloudEnvironmentType() == CommonEnums::PreRelease;
  const std::string product = DisplayNameWithVersion();

  std::map<std::string, std::string> annotations;
  annotations["cor_app_version"] = product;
  annotations["cor_build_number"] = BuildConfig::kAppBuild;
  annotations["cor_production"] = product;
  annotations["cor_app_version_short"] = BuildConfig::kAppVersion;
  annotations["cor_app_version_internal"] = "0";
  annotations["cor_app_channel"] = BuildConfig::kChannel;
  annotations["cor_app_traffic"] = BuildConfig::kTrafficTag;
  annotations["app_id"] = preRelease ? BuildConfig::kCrashAppIdRelease : BuildConfig::kCrashAppIdTest;
  annotations["cor_uuid"] = hostId.toStdString();
  annotations["user_unique_id"] = hostId.toStdString();
  annotations["cor_cpu"] = PlatformDataCollector::getCPUModel();
  annotations["cor_process_name"] = "main_process";
  annotations["cor_app_locale"] = settings->curLanguage().toStdString();
  annotations["cor_sys_locale"] = SystemLanguageName();
  annotations["cor_os_version"] = PlatformDataCollector::getOSVersion();
  annotations["cor_os"] = PlatformDataCollector::getOSName();
  annotations["oss_request_upload_url"] =
      CloudHosts::Get(preRelease ? CloudHost::ProductProd : CloudHost::ProductTest).toStdString() +
      "/app/service/common/info";
  annotations["cor_enable_oss"] = "true";
  annotations["upload_oss_retry_times"] = "5";
  annotations["enable_crash_event_origin"] = "1";
  return annotations;
}

// Writes into the caller's map: keys of the same name are overwritten and other entries stay. The
// key names differ from those in GetAnnotations, where the host id is "cor_uuid" rather than
// "uuid".
void Helper::GetSystemContext(std::map<std::string, std::string>& context) {
  const std::string product = DisplayNameWithVersion();
  context["app_version"] = product;
  context["cor_app_version"] = product;
  context["build_number"] = BuildConfig::kAppBuild;
  context["production"] = product;
  const QString hostId = GetHostUUID();
  context["uuid"] = hostId.toStdString();
  LOG(INFO) << "account_id: " << hostId.toStdString();
  context["cpu"] = PlatformDataCollector::getCPUModel();

  std::string gpu;
  for (const GraphicsCardInfo& card : PlatformDataCollector::getGraphicsCards()) {
    // The separator goes in only between names: two cards A and B give "A, B", and no card gives
    // an empty text.
    if (!gpu.empty()) gpu += ", ";
    gpu += card.name;
  }
  context["gpu"] = gpu;
  context["driver"] = PlatformDataCollector::getGPUDriverVersion();

  // Adding 5 before the integer division by 10 rounds to the nearest ten, and dividing by 100.0
  // then gives thousands with two meaningful decimals: 15987 becomes 1599, then 15.99, written as
  // "15.990000".
  const long long mib = static_cast<long long>(PlatformDataCollector::getPhysicalMemory());
  // Always a decimal point, whatever the user's number format.
  context["ram"] = QString::number(static_cast<double>((mib + 5) / 10) / 100.0, 'f', 6).toStdString();

  context["app_locale"] = AppSettings::Singleton()->curLanguage().toStdString();
  context["sys_locale"] = SystemLanguageName();
  const std::string osVersion = PlatformDataCollector::getOSVersion();
  context["os_version"] = osVersion;
  context["os"] = PlatformDataCollector::getOSName();
  context["cor_os_version"] = osVersion;
}

// The returned texts are keys of the table behind GetJsonTranslationFile and GetQtLanguageFile, so
// a change here must be matched there. Chinese outside the territory China counts as Traditional,
// and a language without a case, such as Polish, gives "English".
QString Helper::GetSystemLanguage() {
  const QLocale locale = SystemLocale();
  switch (locale.language()) {
    case QLocale::Chinese:
      return locale.territory() == QLocale::China ? QStringLiteral("Chinese-Simplified")
                                                  : QStringLiteral("Chinese-Traditional");
    case QLocale::French: return QStringLiteral("fr");
    case QLocale::German: return QStringLiteral("de");
    case QLocale::Italian: return QStringLiteral("it");
    case QLocale::Japanese: return QStringLiteral("ja");
    case QLocale::Korean: return QStringLiteral("ko");
    case QLocale::Portuguese: return QStringLiteral("pt");
    case QLocale::Russian: return QStringLiteral("ru");
    case QLocale::Spanish: return QStringLiteral("es");
    default: return QStringLiteral("English");
  }
}

// The request id, or its absence, is logged on every call; the body follows only when
// developVisible() is true, and then with credentials masked.
void Helper::LogRequestId(const QJsonObject& response, const QString& tag) {
  const std::string name = tag.toStdString();
  const QString id = FindRequestId(response);
  if (!id.isEmpty()) {
    LOG(INFO) << name << " response requestId: " << id.toStdString();
  } else {
    LOG(INFO) << name << " response: requestId not found in response";
  }
  if (!AppSettings::Singleton()->developVisible()) return;
  if (response.isEmpty()) {
    LOG(INFO) << name << " response - result: (empty)";
    return;
  }
  QJsonObject masked = MaskCredentials(response).toObject();
  // For this tag the whole of "data" is hidden, whatever its shape, since MaskCredentials
  // recognises only two key names and would let a token under another key, or directly in "data",
  // through.
  if (tag == QLatin1String("GetUnBindDeviceToken") && masked.contains(QStringLiteral("data"))) {
    masked.insert(QStringLiteral("data"), kMask);
  }
  LOG(INFO) << name << " response - result: "
            << QJsonDocument(masked).toJson(QJsonDocument::Compact).toStdString();
}

// Returns text meant to be appended to a message, hence the leading blank. An unlisted code keeps
// its number but has an empty info part.
std::string Helper::LogErrorCodeInfo(int code) {
  const char* info = "";
  switch (code) {
    case 125001003: info = "No binding record found for user."; break;
    case 125001004: info = "system busy."; break;
    case 125005001: info = "Token invalidation or expiration."; break;
    case 125006001: info = "The user has not bound the device."; break;
    case 125006002: info = "The device has been bound."; break;
    case 125006003: info = "The user has no binding relationship with this device."; break;
    case 125006004: info = "The number of user bindings has reached the maximum limit."; break;
    case 125006005: info = "No binding record found for user."; break;
    default: break;
  }
  return " Error code: " + std::to_string(code) + "  Error info: " + info;
}

}  // namespace KOV
