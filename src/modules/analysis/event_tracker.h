// The one reporter of usage events: starts and stops the analytics library, builds every event
// of the catalogue (name, properties, the common keys) while the user allows reporting, and
// hands each one to the library as its name plus a compact JSON text.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

#include "kov_build_config.h"
#include "modules/analysis/track_event.h"

#if KOV_TEST_SEAMS
#include <QLocale>
#endif

namespace KOV {

class EventProperties;

class EventTracker {
 public:
  // The device's settings when a settings window is entered or left.
  struct DeviceSetting {
    int storage = 0;
    QString language;
    QString region;
    QString timezone;
    QString time;
    int recordVolume = 0;
    QString aiMode;
    QString pattern;
    QString wifiSwitch;
    QString wifiConnectStatus;
    QString firmwareVersion;
    QString firmwareUpdate;
  };

  // Where the analytics library sends its data: the endpoints (scheme and host), the 8-digit
  // application ids for the release cloud and the other clouds, and the product page address.
  struct AnalyticsTarget {
    std::string chinaEndpoint;
    std::string internationalEndpoint;
    std::string chinaReleaseId;
    std::string chinaOtherId;
    std::string internationalReleaseId;
    std::string internationalOtherId;
    std::string productPage;
  };

  static EventTracker& getInstance();

  EventTracker(const EventTracker&) = delete;
  EventTracker& operator=(const EventTracker&) = delete;

  // ---- The library ----
  // Starts the library; called once at start-up, whatever the reporting setting says.
  void Init() const;
  // Hands one event to the library; does not look at the reporting setting.
  void reportEvent(const std::shared_ptr<EventProperties>& properties, const std::string& eventName) const;
  void reportEvent(TrackEventName::EventName eventName) const;
  void reportEvent(const std::shared_ptr<EventProperties>& properties, TrackEventName::EventName eventName) const;
  void reportEvent(const std::shared_ptr<EventProperties>& eventProperties,
                   const std::shared_ptr<EventProperties>& fileProperties,
                   TrackEventName::EventName eventName) const;
  void AppTerminate() const;
  void SetUserUniqueUid(const QString& userId) const;
  void SetUserUniqueShuShuId() const;
  // Adds the computer's system context to the bag (a new bag when it is null).
  void FillSystemContextProperties(std::shared_ptr<EventProperties>& properties) const;

  // ---- The event catalogue: each sends nothing while reporting is off ----
  void ReportOpenApp() const;
  void ReportCloseAppEvent() const;
  void ReportLoginEvent() const;
  void ReportConnectKovEvent(const QString& userId, const QString& serial) const;
  void ReportDisConnectKovEvent(const QString& serial) const;
  void ReportBindSuccessKovEvent(const QString& serial) const;
  void ReportBindFailKovEvent(const QString& serial, const QString& reason) const;
  void ReportRecordStartEvent(const QString& serial, const QString& fileType, const QString& startMethod) const;
  void ReportRecordEndEvent(const QString& serial, float recordDuration, float widgetDuration, float volume,
                            const QString& trigger) const;
  void ReportRecordPauseEvent(const QString& serial) const;
  void ReportRecordActionEvent(const QString& serial, const QString& action) const;
  void ReportWidgetToggleEvent(const QString& serial, const QString& action, const QString& closeType) const;
  void ReportVolumeAdjustEvent(const QString& serial, int before, int after, bool recording) const;
  void ReportVolumeMuteEvent(const QString& serial, const QString& action, bool recording) const;
  void ReportRemindToggleEvent(const QString& status, const QString& source, const QString& serial,
                               const QString& origin) const;
  void ReportAutoRecordToggleEvent(const QString& serial, const QString& status) const;
  void ReportPlatformDetectStatusEvent(const QString& platform, const QString& status, const QString& serial) const;
  void ReportWebJumpClickEvent(const QString& serial, const QString& source) const;
  void ReportPucConnectEvent(const QString& pucName, const QString& status, const QString& serial) const;
  void ReportPucControlClickEvent(const QString& pucName, const QString& button, const QString& serial) const;
  void ReportClientDisconnectPucEvent(const QString& pucName, float seconds, const QString& serial) const;
  void ReportEnterSettingEvent(const QString& entryPoint, const QString& serial, DeviceSetting setting) const;
  void ReportLeaveSettingEvent(float seconds, const QString& serial, DeviceSetting setting) const;
  void ReportUpdateSettingEvent(const QString& serial, const QString& type, const QString& item,
                                const QString& value) const;

  // Adds the twelve "kov_..." keys of the record to the bag.
  void FillDeviceSettingProperties(const std::shared_ptr<EventProperties>& properties,
                                   const DeviceSetting& setting) const;

#if KOV_TEST_SEAMS
  // Test only: replaces the build's analytics target (nullopt restores it).
  static void SetAnalyticsTargetForTest(const std::optional<AnalyticsTarget>& target);
  // Test only: replaces the system locale that chooses the endpoint (nullopt: the real one).
  static void SetSystemLocaleForTest(const std::optional<QLocale>& locale);
#endif

 private:
  EventTracker() = default;
};

}  // namespace KOV
