// KOV::DeviceCommandViewModel: the QML view of the current device's audio, meeting, recording and
// companion-camera state, and of the rules that tell firmware editions apart. Every read goes to
// the current KOV::KovDevice, every write becomes one device command through it, and every change
// the device reports arrives as the device's change signal, forwarded unchanged. Nothing is cached.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace KOV {

class KovDevice;

class DeviceCommandViewModel : public QObject {
  Q_OBJECT
  // Audio, meetings and recording.
  Q_PROPERTY(int speakerVolume READ speakerVolume WRITE setSpeakerVolume NOTIFY speakerVolumeChanged)
  Q_PROPERTY(int speakerMode READ speakerMode WRITE setSpeakerMode NOTIFY speakerModeChanged)
  Q_PROPERTY(bool speakerMute READ speakerMute WRITE setSpeakerMute NOTIFY speakerMuteChanged)
  Q_PROPERTY(int micMode READ micMode WRITE setMicMode NOTIFY micModeChanged)
  Q_PROPERTY(bool enableMicrophone READ enableMicrophone WRITE setEnableMicrophone NOTIFY enableMicrophoneChanged)
  Q_PROPERTY(int micVolume READ micVolume WRITE setMicVolume NOTIFY micVolumeChanged)
  Q_PROPERTY(int micDb READ micDb NOTIFY micDbChanged)
  Q_PROPERTY(int noiseReduction READ noiseReduction WRITE setNoiseReduction NOTIFY noiseReductionChanged)
  Q_PROPERTY(bool enableMixAudio READ enableMixAudio WRITE setEnableMixAudio NOTIFY enableMixAudioChanged)
  Q_PROPERTY(int recordStatus READ recordStatus WRITE setRecordStatus NOTIFY recordStatusChanged)
  Q_PROPERTY(int meetingMode READ meetingMode WRITE setMeetingMode NOTIFY meetingModeChanged)
  Q_PROPERTY(QString mettingDuration READ mettingDuration NOTIFY mettingDurationChanged)
  Q_PROPERTY(bool meetType READ meetType NOTIFY meetTypeChanged)
  Q_PROPERTY(int recordUploadStatus READ recordUploadStatus NOTIFY recordUploadStatusChanged)
  Q_PROPERTY(int batteryLavel READ batteryLavel NOTIFY batteryLavelChanged)
  Q_PROPERTY(QString meetingSummary READ meetingSummary NOTIFY meetingSummaryChanged)
  Q_PROPERTY(bool isPrerecorded READ isPrerecorded NOTIFY isPrerecordedChanged)
  // Companion camera and firmware-edition rules.
  Q_PROPERTY(int pucStatus READ pucStatus NOTIFY pucStatusChanged)
  Q_PROPERTY(QString pucName READ pucName NOTIFY pucNameChanged)
  Q_PROPERTY(bool pucIsWhiteVer READ pucIsWhiteVer NOTIFY pucIsWhiteVerChanged)
  Q_PROPERTY(int pucMode READ pucMode WRITE setPucMode NOTIFY pucModeChanged)
  Q_PROPERTY(float pucZoom READ pucZoom WRITE setPucZoom NOTIFY pucZoomChanged)
  Q_PROPERTY(bool pucV2Supported READ pucV2Supported NOTIFY pucV2SupportedChanged)
  Q_PROPERTY(bool pucSoundSourceSwitch READ pucSoundSourceSwitch WRITE setPucSoundSourceSwitch NOTIFY
                 pucSoundSourceChanged)
  Q_PROPERTY(bool pucStableSwitch READ pucStableSwitch WRITE setPucStableSwitch NOTIFY pucStableSwitchChanged)
  Q_PROPERTY(int pucTrackArea READ pucTrackArea WRITE setPucTrackArea NOTIFY pucTrackAreaChanged)
  Q_PROPERTY(bool isTobVersion READ isTobVersion NOTIFY isTobVersionChanged)
  Q_PROPERTY(bool showFirmwareUpgrade READ showFirmwareUpgrade NOTIFY showFirmwareUpgradeChanged)
  Q_PROPERTY(bool hideStartButton READ hideStartButton NOTIFY hideStartButtonChanged)
  Q_PROPERTY(bool disableMicMode READ disableMicMode NOTIFY disableMicModeChanged)
  Q_PROPERTY(QString audioManufacturer READ audioManufacturer NOTIFY audioManufacturerChanged)
  Q_PROPERTY(int cascadeStatus READ cascadeStatus NOTIFY cascadeStatusChanged)

 public:
  // Created once, without a parent, by the composition root, which owns it.
  DeviceCommandViewModel();
  ~DeviceCommandViewModel() override;

  DeviceCommandViewModel(const DeviceCommandViewModel&) = delete;
  DeviceCommandViewModel& operator=(const DeviceCommandViewModel&) = delete;

  // Hands over the current device (empty when none): drops the connections made to the previous
  // device, forwards the new device's change signals and emits every notification once. Without
  // a device it emits deviceDisconnect, then pucStatusChanged.
  void SetDevice(std::shared_ptr<KovDevice>& device);

  int speakerVolume() const;
  void setSpeakerVolume(int volume);
  int speakerMode() const;
  void setSpeakerMode(int mode);
  bool speakerMute() const;
  void setSpeakerMute(bool mute);
  int micMode() const;
  void setMicMode(int mode);
  bool enableMicrophone() const;
  void setEnableMicrophone(bool mute);
  int micVolume() const;
  void setMicVolume(int volume);
  int micDb() const;
  int noiseReduction() const;
  void setNoiseReduction(int value);
  bool enableMixAudio() const;
  void setEnableMixAudio(bool mix);
  int recordStatus() const;
  void setRecordStatus(int operation);
  int meetingMode() const;
  void setMeetingMode(int mode);
  QString mettingDuration() const;
  bool meetType() const;
  int recordUploadStatus() const;
  int batteryLavel() const;
  QString meetingSummary() const;
  bool isPrerecorded() const;

  int pucStatus() const;
  QString pucName() const;
  bool pucIsWhiteVer() const;
  int pucMode() const;
  void setPucMode(int mode);
  float pucZoom() const;
  void setPucZoom(float step);
  bool pucV2Supported() const;
  bool pucSoundSourceSwitch() const;
  void setPucSoundSourceSwitch(bool enable);
  bool pucStableSwitch() const;
  void setPucStableSwitch(bool enable);
  int pucTrackArea() const;
  void setPucTrackArea(int area);
  bool isTobVersion() const;
  bool showFirmwareUpgrade() const;
  bool hideStartButton() const;
  bool disableMicMode() const;
  QString audioManufacturer() const;
  int cascadeStatus() const;

  Q_INVOKABLE void normalMarkMeeting();
  Q_INVOKABLE void taskMarkMeeting();
  Q_INVOKABLE void captureScreen();
  Q_INVOKABLE void reUploadRecord();
  // Opens the meeting's upload page (http and https addresses only) in the desktop's browser.
  Q_INVOKABLE void openUploadRecordUrl();
  Q_INVOKABLE void setPucDirection(int value);
  // The preview of a screenshot is closed, or was not opened: the picture is no longer shown.
  Q_INVOKABLE void screenshotPreviewClosed(const QString& imagePath);

 signals:
  void speakerVolumeChanged();
  void speakerModeChanged();
  void speakerMuteChanged();
  void micModeChanged();
  void enableMicrophoneChanged();
  void micVolumeChanged();
  void micDbChanged();
  void noiseReductionChanged();
  void enableMixAudioChanged();
  void recordStatusChanged();
  void meetingModeChanged();
  void mettingDurationChanged();
  void meetTypeChanged();
  void recordUploadStatusChanged();
  void batteryLavelChanged();
  void meetingSummaryChanged();
  void isPrerecordedChanged();
  void pucStatusChanged();
  void pucNameChanged();
  void pucIsWhiteVerChanged();
  void pucModeChanged();
  void pucZoomChanged();
  void pucV2SupportedChanged();
  void pucSoundSourceChanged();
  void pucStableSwitchChanged();
  void pucTrackAreaChanged();
  void isTobVersionChanged();
  void showFirmwareUpgradeChanged();
  void hideStartButtonChanged();
  void disableMicModeChanged();
  void audioManufacturerChanged();
  void cascadeStatusChanged();

  // Not property notifications.
  void deviceDisconnect();
  void showScreenshotOnAllScreens(const QString& imagePath, int screenIndex);
  void checkForcedUpgrade();
  void checkForcedUpgradeFw();

 private:
  // The device's upload-status change, passed on only for the states 2 and 3.
  void OnRecordUploadStatusChanged();

  std::weak_ptr<KovDevice> device_;
  // The connections this object made to the current device, cut at the next hand-over.
  std::vector<QMetaObject::Connection> device_connections_;
};

}  // namespace KOV
