/*
 * Passes usage events to the analytics library and controls the library's start, user id and stop.
 * Init picks the endpoint and application id from the system locale and the cloud type, then
 * launches the library. The reportEvent overloads that take a bag serialize it through a
 * TrackEvent and hand over the event name with the resulting text. The user id starts as the host
 * UUID and can be switched to a given id and back. With test seams compiled in, overrides guarded
 * by one mutex can replace the build's target and the locale.
 */
#include "modules/analysis/event_tracker.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <map>

#include "modules/analysis/applog/applog.h"
#include "modules/analysis/event_properties.h"
#include "settings/app_settings.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/log/llog.h"

namespace KOV {
namespace {

constexpr int kReleaseCloud = 2;
constexpr char kShuShuIdType[] = "shushu_distinct_id";
constexpr char kFinderIdType[] = "finder_uid";

EventTracker::AnalyticsTarget BuildTarget() {
  // These values fill AnalyticsTarget by position, so their order must follow its declaration; all
  // seven fields are strings, and a swap would still compile.
  return {BuildConfig::kAnalyticsEndpointCN,      BuildConfig::kAnalyticsEndpointIntl,
          BuildConfig::kAnalyticsAppIdCNRelease,  BuildConfig::kAnalyticsAppIdCNOther,
          BuildConfig::kAnalyticsAppIdIntlRelease, BuildConfig::kAnalyticsAppIdIntlOther,
          BuildConfig::kAnalyticsProductPage};
}

#if KOV_TEST_SEAMS
QMutex g_seamMutex;
std::optional<EventTracker::AnalyticsTarget> g_targetOverride;
std::optional<QLocale> g_localeOverride;
#endif

EventTracker::AnalyticsTarget Target() {
#if KOV_TEST_SEAMS
  // The override is copied while the lock is held, so a setter on another thread cannot change it
  // halfway through.
  QMutexLocker lock(&g_seamMutex);
  if (g_targetOverride) return *g_targetOverride;
#endif
  return BuildTarget();
}

QLocale SystemLocale() {
#if KOV_TEST_SEAMS
  QMutexLocker lock(&g_seamMutex);
  if (g_localeOverride) return *g_localeOverride;
#endif
  return QLocale::system();
}

// Only the country named China uses the China endpoint.
bool InChina() {
  // territoryToString returns the English name, so the match does not depend on the display
  // language.
  const QString country = QLocale::territoryToString(SystemLocale().territory());
  return country.compare(QLatin1String("China"), Qt::CaseInsensitive) == 0;
}

void SetUserId(const QString& id, const char* type) {
  const QByteArray utf8 = id.toUtf8();
  AppLog_setUserUniqueIdAndType(utf8.constData(), type);
}

}  // namespace

EventTracker& EventTracker::getInstance() {
  static EventTracker instance;
  return instance;
}

void EventTracker::Init() const {
  const QByteArray dbDir = PathHelper::GetTrackingDataCacheDir().toUtf8();
  AppLog_setDbDir(dbDir.constData());
  AppLog_setAutoRegisterWhenUuidChanged(1);

  // This local copy must outlive the references bound to it below. With the locale in China and
  // cloud type 2 they select chinaEndpoint and chinaReleaseId; in another country with cloud type
  // 1, internationalEndpoint and internationalOtherId.
  const AnalyticsTarget target = Target();
  const bool china = InChina();
  const bool release = AppSettings::Singleton()->cloudEnvironmentType() == kReleaseCloud;
  const std::string& endpoint = china ? target.chinaEndpoint : target.internationalEndpoint;
  const std::string& appId = china ? (release ? target.chinaReleaseId : target.chinaOtherId)
                                   : (release ? target.internationalReleaseId : target.internationalOtherId);

  AppLog_setCustomDomain(endpoint.c_str());
  AppLog_init_rangers(appId.c_str(), target.productPage.c_str());
  AppLog_setLogEnabled(0);
  // Set before the launch, so the library already holds the host UUID when it starts.
  SetUserId(Helper::GetHostUUID(), kShuShuIdType);
  AppLog_launch();
  LOG(INFO) << "EventTracker initialized successfully.";
}

void EventTracker::reportEvent(const std::shared_ptr<EventProperties>& properties,
                               const std::string& eventName) const {
  auto event = std::make_shared<TrackEvent>();
  event->setEventProperties(properties);
  // A failed serialization gives an empty text, and the event is still sent under its name.
  const std::string params = event->serializeToJson();
  AppLog_onEvent(eventName.c_str(), params.c_str());
}

void EventTracker::reportEvent(TrackEventName::EventName eventName) const {
  AppLog_onEvent(TrackEventName::ToString(eventName).c_str(), "");
}

void EventTracker::reportEvent(const std::shared_ptr<EventProperties>& properties,
                               TrackEventName::EventName eventName) const {
  reportEvent(properties, nullptr, eventName);
}

void EventTracker::reportEvent(const std::shared_ptr<EventProperties>& eventProperties,
                               const std::shared_ptr<EventProperties>& fileProperties,
                               TrackEventName::EventName eventName) const {
  auto event = std::make_shared<TrackEvent>();
  event->setEventProperties(eventProperties);
  event->setFileProperties(fileProperties);
  event->setEventName(std::make_shared<TrackEventName>(eventName));
  const std::string params = event->serializeToJson();
  AppLog_onEvent(TrackEventName::ToString(eventName).c_str(), params.c_str());
}

void EventTracker::AppTerminate() const { AppLog_terminate(); }

void EventTracker::SetUserUniqueUid(const QString& userId) const { SetUserId(userId, kFinderIdType); }

void EventTracker::SetUserUniqueShuShuId() const { SetUserId(Helper::GetHostUUID(), kShuShuIdType); }

// The bag pointer is taken by reference so that the caller receives a newly made bag. Context
// entries replace properties already stored under the same keys.
void EventTracker::FillSystemContextProperties(std::shared_ptr<EventProperties>& properties) const {
  if (!properties) properties = std::make_shared<EventProperties>();
  std::map<std::string, std::string> context;
  Helper::GetSystemContext(context);
  for (const auto& [key, value] : context) properties->AddProperty(key, value);
}

#if KOV_TEST_SEAMS
void EventTracker::SetAnalyticsTargetForTest(const std::optional<AnalyticsTarget>& target) {
  QMutexLocker lock(&g_seamMutex);
  g_targetOverride = target;
}

void EventTracker::SetSystemLocaleForTest(const std::optional<QLocale>& locale) {
  QMutexLocker lock(&g_seamMutex);
  g_localeOverride = locale;
}
#endif

}  // namespace KOV
