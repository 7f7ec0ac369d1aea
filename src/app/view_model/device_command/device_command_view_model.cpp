/*
 * Gives the user interface one lasting object for the state and commands of whichever device is
 * current. SetDevice drops the connections to the previous device, stores a weak reference,
 * connects the new device's signals and then emits the change signals itself, so bound values are
 * read again through the getters. Getters and device commands lock the weak reference for the
 * length of the call; without a live device the getters return zero, false or empty values and the
 * commands do nothing. Several commands also report the user's action to the event tracker under
 * the device's serial number.
 */
#include "app/view_model/device_command/device_command_view_model.h"

#include <QUrl>

#include <algorithm>

#include "devices/kov_device/kov_device.h"
#include "devices/kov_device/screenshot_files.h"
#include "modules/analysis/event_tracker.h"
#include "modules/upgrade/upgrade_urls.h"
#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

namespace KOV {
namespace {

const QString kTobPrefix = QStringLiteral("EKOV");

// One read from the device through a strong reference held for this read only; `absent` without
// a live device.
template <typename R>
R Read(const std::weak_ptr<KovDevice>& weak, R (KovDevice::*getter)() const, R absent) {
  // R is deduced from the getter and from the fallback, so both must have exactly the same type: 0
  // for an int getter, false for a bool one, QString() for a QString one. A getter must also be
  // const and take no arguments to be read this way.
  const std::shared_ptr<KovDevice> device = weak.lock();
  return device ? ((*device).*getter)() : absent;
}

const EventTracker& Tracker() { return EventTracker::getInstance(); }

// An empty or relative address has no scheme and is refused, as are schemes such as "file" or
// "mailto".
bool IsWebAddress(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

}  // namespace

DeviceCommandViewModel::DeviceCommandViewModel() : QObject(nullptr) {}

DeviceCommandViewModel::~DeviceCommandViewModel() = default;

void DeviceCommandViewModel::SetDevice(std::shared_ptr<KovDevice>& device) {
  // Only the forwarding connections made to the previous device go; listeners of this object
  // (QML handlers among them) stay connected.
  for (const QMetaObject::Connection& connection : device_connections_) QObject::disconnect(connection);
  device_connections_.clear();

  if (!device) {
    // The previous device has been released by the controller: the reference expires with it.
    emit deviceDisconnect();
    // Once the reference has expired pucStatus() reads 0, so listeners see the camera as gone
    // together with the device.
    emit pucStatusChanged();
    return;
  }
  // Stored before the connections and the emits, because handlers of those signals call the
  // getters, which read through this reference.
  device_ = device;
  const std::shared_ptr<KovDevice> live = device_.lock();
  if (!live) return;

  KovDevice* d = live.get();
  // Connects one device signal to a member of this object and records the handle. A connection
  // made outside this helper would survive the next hand-over and keep delivering signals of the
  // old device as long as that device lives.
  auto forward = [this, d](auto from, auto to) { device_connections_.push_back(connect(d, from, this, to)); };
  forward(&KovDevice::speakerVolumeChanged, &DeviceCommandViewModel::speakerVolumeChanged);
  forward(&KovDevice::speakerModeChanged, &DeviceCommandViewModel::speakerModeChanged);
  forward(&KovDevice::speakerMuteChanged, &DeviceCommandViewModel::speakerMuteChanged);
  forward(&KovDevice::micModeChanged, &DeviceCommandViewModel::micModeChanged);
  forward(&KovDevice::enableMicrophoneChanged, &DeviceCommandViewModel::enableMicrophoneChanged);
  forward(&KovDevice::micVolumeChanged, &DeviceCommandViewModel::micVolumeChanged);
  forward(&KovDevice::micDbChanged, &DeviceCommandViewModel::micDbChanged);
  forward(&KovDevice::recordStatusChanged, &DeviceCommandViewModel::recordStatusChanged);
  forward(&KovDevice::meetingModeChanged, &DeviceCommandViewModel::meetingModeChanged);
  forward(&KovDevice::meetingLongChanged, &DeviceCommandViewModel::mettingDurationChanged);
  forward(&KovDevice::meetTypeChanged, &DeviceCommandViewModel::meetTypeChanged);
  forward(&KovDevice::batteryLevelChanged, &DeviceCommandViewModel::batteryLavelChanged);
  forward(&KovDevice::disableMicModeChanged, &DeviceCommandViewModel::disableMicModeChanged);
  // This one goes to a slot instead of straight to the signal, because the upload status is
  // filtered before it is announced.
  forward(&KovDevice::recordUploadStatusChanged, &DeviceCommandViewModel::OnRecordUploadStatusChanged);
  forward(&KovDevice::enableMixAudioChanged, &DeviceCommandViewModel::enableMixAudioChanged);
  forward(&KovDevice::pucStatusChanged, &DeviceCommandViewModel::pucStatusChanged);
  forward(&KovDevice::pucZoomChanged, &DeviceCommandViewModel::pucZoomChanged);
  forward(&KovDevice::pucModeChanged, &DeviceCommandViewModel::pucModeChanged);
  forward(&KovDevice::pucNameChanged, &DeviceCommandViewModel::pucNameChanged);
  forward(&KovDevice::pucIsWhiteVerChanged, &DeviceCommandViewModel::pucIsWhiteVerChanged);
  // This signal and the two forced-upgrade checks below report events, so they are left out of the
  // round of emits at the end: a change of device must not trigger them.
  forward(&KovDevice::showScreenshotOnAllScreens, &DeviceCommandViewModel::showScreenshotOnAllScreens);
  forward(&KovDevice::checkForcedUpgrade, &DeviceCommandViewModel::checkForcedUpgrade);
  forward(&KovDevice::checkForcedUpgradeFw, &DeviceCommandViewModel::checkForcedUpgradeFw);
  forward(&KovDevice::showFirmwareUpgradeChanged, &DeviceCommandViewModel::showFirmwareUpgradeChanged);
  forward(&KovDevice::hideStartButtonChanged, &DeviceCommandViewModel::hideStartButtonChanged);
  forward(&KovDevice::audioManufacturerChanged, &DeviceCommandViewModel::audioManufacturerChanged);
  forward(&KovDevice::noiseReductionChanged, &DeviceCommandViewModel::noiseReductionChanged);
  forward(&KovDevice::isPrerecordedChanged, &DeviceCommandViewModel::isPrerecordedChanged);
  forward(&KovDevice::cascadeStatusChanged, &DeviceCommandViewModel::cascadeStatusChanged);
  forward(&KovDevice::isTobVersionChanged, &DeviceCommandViewModel::isTobVersionChanged);
  forward(&KovDevice::pucV2SupportedChanged, &DeviceCommandViewModel::pucV2SupportedChanged);
  forward(&KovDevice::pucSoundSourceChanged, &DeviceCommandViewModel::pucSoundSourceChanged);
  forward(&KovDevice::pucStableSwitchChanged, &DeviceCommandViewModel::pucStableSwitchChanged);
  forward(&KovDevice::pucTrackAreaChanged, &DeviceCommandViewModel::pucTrackAreaChanged);

  // QML re-reads the whole state of the new device.
  emit speakerVolumeChanged();
  emit speakerModeChanged();
  emit speakerMuteChanged();
  emit micModeChanged();
  emit enableMicrophoneChanged();
  emit micVolumeChanged();
  emit micDbChanged();
  emit recordStatusChanged();
  emit meetingModeChanged();
  emit mettingDurationChanged();
  emit meetTypeChanged();
  emit batteryLavelChanged();
  // Emitted directly, past the filter in OnRecordUploadStatusChanged, so the new device's status
  // is read again whatever its value is.
  emit recordUploadStatusChanged();
  emit enableMixAudioChanged();
  emit disableMicModeChanged();
  emit meetingSummaryChanged();
  emit pucStatusChanged();
  emit pucZoomChanged();
  emit pucModeChanged();
  emit pucNameChanged();
  emit pucIsWhiteVerChanged();
  emit showFirmwareUpgradeChanged();
  emit hideStartButtonChanged();
  emit audioManufacturerChanged();
  emit noiseReductionChanged();
  emit isPrerecordedChanged();
  emit cascadeStatusChanged();
  emit isTobVersionChanged();
  emit pucV2SupportedChanged();
  emit pucSoundSourceChanged();
  emit pucStableSwitchChanged();
  emit pucTrackAreaChanged();
}

void DeviceCommandViewModel::OnRecordUploadStatusChanged() {
  const int status = recordUploadStatus();
  // Other values, such as 0 or 1, change without a notification; a reader that asks
  // recordUploadStatus() still gets the current one.
  if (status == 2 || status == 3) emit recordUploadStatusChanged();
}

// ---- Audio -------------------------------------------------------------------------------------------

int DeviceCommandViewModel::speakerVolume() const { return Read(device_, &KovDevice::GetAudioVolume, 0); }

void DeviceCommandViewModel::setSpeakerVolume(int volume) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  const QString serial = device->GetCurrentKovDevSN();
  // Must run before SetAudioVolume: the event carries the old and the new volume, and the old one
  // is read from the device here. For a change from 30 to 50 the arguments are 30 and 50; after
  // the set, the first could already be 50. The last argument tells whether the meeting status is
  // 1 at that moment.
  Tracker().ReportVolumeAdjustEvent(serial, device->GetAudioVolume(), volume, device->GetMeetingStatus() == 1);
  device->SetAudioVolume(volume);
  Tracker().ReportRecordActionEvent(serial, QStringLiteral("adjust_volume"));
}

int DeviceCommandViewModel::speakerMode() const { return Read(device_, &KovDevice::GetAudioMode, 0); }

void DeviceCommandViewModel::setSpeakerMode(int mode) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetAudioMode(mode);
}

bool DeviceCommandViewModel::speakerMute() const { return Read(device_, &KovDevice::GetSpeakerMute, false); }

void DeviceCommandViewModel::setSpeakerMute(bool mute) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetSpeakerMute(mute);
}

int DeviceCommandViewModel::micMode() const { return Read(device_, &KovDevice::GetMicMode, 0); }

void DeviceCommandViewModel::setMicMode(int mode) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->SetMicMode(mode);
  // The event carries the mode as text from the helper, while the device gets the number.
  Tracker().ReportUpdateSettingEvent(device->GetCurrentKovDevSN(), QStringLiteral("audio"), QStringLiteral("ai_mode"),
                                     QString::fromStdString(Helper::GetAiModeString(mode)));
}

bool DeviceCommandViewModel::enableMicrophone() const { return Read(device_, &KovDevice::GetMicMute, false); }

// Here true means muted, despite the name: the flag goes unchanged to SetMicMute and is reported
// as "mute". The getter follows the same sense by returning GetMicMute, so a caller that wants the
// microphone on passes false.
void DeviceCommandViewModel::setEnableMicrophone(bool mute) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->SetMicMute(mute);
  Tracker().ReportVolumeMuteEvent(device->GetCurrentKovDevSN(), mute ? QStringLiteral("mute") : QStringLiteral("unmute"),
                                  device->GetMeetingStatus() == 1);
}

int DeviceCommandViewModel::micVolume() const { return Read(device_, &KovDevice::GetMicVolume, 0); }

void DeviceCommandViewModel::setMicVolume(int volume) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->SetMicVolume(volume);
  // The value is sent as decimal text, for example "80", and is the requested volume rather than
  // one read back from the device.
  Tracker().ReportUpdateSettingEvent(device->GetCurrentKovDevSN(), QStringLiteral("audio"),
                                     QStringLiteral("record_volume"), QString::number(volume));
}

int DeviceCommandViewModel::micDb() const { return Read(device_, &KovDevice::GetMicDb, 0); }

int DeviceCommandViewModel::noiseReduction() const { return Read(device_, &KovDevice::GetNoiseReduction, 0); }

void DeviceCommandViewModel::setNoiseReduction(int value) {
  // The device takes a switch, so the number is reduced to one: 2 turns noise reduction on, and
  // other values, such as 0, 1 or 3, turn it off.
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetNoiseReduction(value == 2);
}

bool DeviceCommandViewModel::enableMixAudio() const { return Read(device_, &KovDevice::GetMixAudio, false); }

void DeviceCommandViewModel::setEnableMixAudio(bool mix) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetMixAudio(mix);
}

bool DeviceCommandViewModel::disableMicMode() const { return Read(device_, &KovDevice::DisableMicMode, false); }

QString DeviceCommandViewModel::audioManufacturer() const {
  return Read(device_, &KovDevice::GetAudioManufacturer, QString());
}

int DeviceCommandViewModel::batteryLavel() const { return Read(device_, &KovDevice::GetBatteryLevel, 0); }

// ---- Meetings and recording --------------------------------------------------------------------------

int DeviceCommandViewModel::recordStatus() const { return Read(device_, &KovDevice::GetMeetingStatus, 0); }

void DeviceCommandViewModel::setRecordStatus(int operation) {
  // The operation code is handed on unchecked; its meaning is settled in the device, and
  // recordStatus() reads the resulting meeting status from there.
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->KovMettingOperations(operation);
}

int DeviceCommandViewModel::meetingMode() const { return Read(device_, &KovDevice::GetMeetingMode, 0); }

void DeviceCommandViewModel::setMeetingMode(int mode) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetMeetingMode(mode);
}

QString DeviceCommandViewModel::mettingDuration() const {
  // Gives hours, minutes and seconds with at least two digits: 3725 seconds becomes 1, 125 / 60 =
  // 2 and 5, so "01:02:05". Hours are not wrapped at a day, and 360000 seconds gives "100:00:00".
  // Without a device the result is "00:00:00".
  const int seconds = Read(device_, &KovDevice::GetMeetingDuration, 0);
  const QChar zero(QLatin1Char('0'));
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600, 2, 10, zero)
      .arg((seconds % 3600) / 60, 2, 10, zero)
      .arg(seconds % 60, 2, 10, zero);
}

bool DeviceCommandViewModel::meetType() const { return Read(device_, &KovDevice::GetMeetType, false); }

int DeviceCommandViewModel::recordUploadStatus() const { return Read(device_, &KovDevice::GetMeetUpload, 0); }

QString DeviceCommandViewModel::meetingSummary() const { return QString(); }

bool DeviceCommandViewModel::isPrerecorded() const { return Read(device_, &KovDevice::GetIsPrerecorded, false); }

void DeviceCommandViewModel::normalMarkMeeting() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->MarkMeetingNormalPoint();
  // Reports that the user asked for a mark; no outcome of the call above is consulted. The task
  // mark and the screenshot below follow the same order with their own action names.
  Tracker().ReportRecordActionEvent(device->GetCurrentKovDevSN(), QStringLiteral("mark"));
}

void DeviceCommandViewModel::taskMarkMeeting() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->MarkMeetingTaskPoint();
  Tracker().ReportRecordActionEvent(device->GetCurrentKovDevSN(), QStringLiteral("task"));
}

void DeviceCommandViewModel::captureScreen() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  device->MarkMeetingPicture();
  Tracker().ReportRecordActionEvent(device->GetCurrentKovDevSN(), QStringLiteral("screenshot"));
}

void DeviceCommandViewModel::reUploadRecord() {}

void DeviceCommandViewModel::openUploadRecordUrl() {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return;
  // An empty address passes through the same steps: it has no scheme, so nothing is opened and the
  // log shows result 0.
  const QString text = QString::fromStdString(device->GetMeetUploadUrl());
  const QUrl url(text);
  // The address comes from the device: only web pages are handed to the desktop.
  const bool opened = IsWebAddress(url) && OutsideActions::instance().openUrl(url);
  // The address may carry a signed query: the log gets it without one.
  LOG(INFO) << "Meeting url: " << UpgradeUrls::ForLog(text).toStdString() << " result:" << (opened ? 1 : 0);
  // Reported for the click itself, so it is sent even when the address was refused or could not be
  // opened.
  Tracker().ReportWebJumpClickEvent(device->GetCurrentKovDevSN(), QStringLiteral("message_card"));
}

void DeviceCommandViewModel::screenshotPreviewClosed(const QString& imagePath) {
  // Needs no device: the preview is handled by a shared object, so closing it also works after the
  // device has gone.
  ScreenshotFiles::Instance().PreviewClosed(imagePath);
}

// ---- Companion camera ----------------------------------------------------------------------------------

int DeviceCommandViewModel::pucStatus() const { return Read(device_, &KovDevice::GetPucStatus, 0); }

QString DeviceCommandViewModel::pucName() const { return Read(device_, &KovDevice::GetPucName, QString()); }

bool DeviceCommandViewModel::pucIsWhiteVer() const { return Read(device_, &KovDevice::GetPucWhite, false); }

int DeviceCommandViewModel::pucMode() const { return Read(device_, &KovDevice::GetPucMode, 0); }

void DeviceCommandViewModel::setPucMode(int mode) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetPucMode(mode);
}

float DeviceCommandViewModel::pucZoom() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return 0.0f;
  // The device counts in hundredths, and the value is limited to 100..400 before the division: 250
  // gives 2.5, 50 gives 1.0 and 900 gives 4.0. A live device therefore reads between 1.0 and 4.0,
  // which keeps the 0.0 above distinct as the sign of no device.
  const int raw = std::clamp(device->GetPucZoom(), 100, 400);
  return static_cast<float>(raw) / 100.0f;
}

void DeviceCommandViewModel::setPucZoom(float step) {
  // The step is passed on as it is, without the factor of 100 that the getter divides by, so the
  // two do not use the same scale.
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetPucZoom(step);
}

void DeviceCommandViewModel::setPucDirection(int value) {
  if (const std::shared_ptr<KovDevice> device = device_.lock()) device->SetPucDirection(value);
}

bool DeviceCommandViewModel::pucV2Supported() const { return Read(device_, &KovDevice::IsPucV2Supported, false); }

bool DeviceCommandViewModel::pucSoundSourceSwitch() const {
  return Read(device_, &KovDevice::GetPucSoundSource, false);
}

void DeviceCommandViewModel::setPucSoundSourceSwitch(bool enable) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  // A device without V2 support ignores the request silently. The stable switch and the track area
  // below are guarded the same way, while their getters read the device without this test.
  if (device && device->IsPucV2Supported()) device->SetPucSoundSource(enable);
}

bool DeviceCommandViewModel::pucStableSwitch() const { return Read(device_, &KovDevice::GetPucStableSwitch, false); }

void DeviceCommandViewModel::setPucStableSwitch(bool enable) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (device && device->IsPucV2Supported()) device->SetPucStableSwitch(enable);
}

int DeviceCommandViewModel::pucTrackArea() const { return Read(device_, &KovDevice::GetPucTrackArea, 0); }

void DeviceCommandViewModel::setPucTrackArea(int area) {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (device && device->IsPucV2Supported()) device->SetPucTrackArea(area);
}

int DeviceCommandViewModel::cascadeStatus() const { return Read(device_, &KovDevice::GetCascadeStatus, 0); }

// ---- Firmware-edition rules ----------------------------------------------------------------------------

bool DeviceCommandViewModel::isTobVersion() const { return Read(device_, &KovDevice::IsTobVersion, false); }

bool DeviceCommandViewModel::showFirmwareUpgrade() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return false;
  const QString version = device->GetFirmwareVersion();
  // Either condition is enough: a version the helper accepts against the minimum, or the "EKOV"
  // prefix, which qualifies whatever numbers follow it.
  return Helper::IsKovFirmwareNewerOrEqual(version, QStringLiteral("KOV_1.0.1.6")) || version.startsWith(kTobPrefix);
}

bool DeviceCommandViewModel::hideStartButton() const {
  const std::shared_ptr<KovDevice> device = device_.lock();
  if (!device) return false;
  return device->GetFirmwareVersion().startsWith(kTobPrefix) && device->GetHideStartButton();
}

}  // namespace KOV
