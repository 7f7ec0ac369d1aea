// The device model: the simulated device's state (DeviceState) and its answer to every command
// of the command table, with the state effect each command has, the binding and authentication
// state machine, meetings, Wi-Fi, settings, the USB-mode switch and firmware installation. The
// host reads the effects back through the next status reply and heartbeat; a change pushes a
// heartbeat to a generation-2 host. Tests script it: state changes at once or later, result
// sequences and reply knobs per command, confirmations on the device, and observation logs.
#pragma once

#include "device_model.h"
#include "device_state.h"
#include "language_table.h"
#include "reply_records.h"
#include "task_timer.h"
#include "usb_volume.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovsim {

enum class StatusFault {
  None,
  WrongCrc,      // byte 2 does not match
  ZeroSettings,  // language, country and time zone all zero (with their correct CRC)
  ShortPayload,  // the record cut to ModelOptions::shortStatusBytes
};

enum class VolumeTiming { BeforeReauthentication, AfterReauthentication, Never };
enum class OtaOutcome {
  Success,            // status 1 with a rising percentage, then 2
  Busy24ThenSuccess,  // ... then 3 with error code 24, then 2
  Failure,            // ... then 3 with ModelOptions::otaErrorCode
};
enum class RebootAction { None, LinkReset, Replug };
enum class Confirm { Password, WrongPassword, Unbind };

struct ModelOptions {
  // Meetings.
  int meetLongTickMs = 1000;  // meet_long rises by 1 per tick while recording; 0: it stays put
  int meetingEndMs = 1000;    // ending (4) lasts this long before ended (3)
  bool suppressRepeated36 = false;  // a 36 within repeated36WindowMs of the last answered one gets no reply
  int repeated36WindowMs = 5000;

  // Wi-Fi. The status steps after command 25: (status, ms after the step before); empty: 1 at
  // once, then after wifiStepMs 2 (known network, right password), 4 (wrong password) or 5
  // (unknown network).
  std::vector<std::pair<int, int>> wifiSequence;
  int wifiStepMs = 300;
  uint8_t wifiListResult = 0;  // result byte of reply 24
  int wifiListCount = -1;      // >= 0: the count byte of reply 24 (at most 64 entries follow)
  bool escapeSsid = false;     // status SSID bytes outside printable ASCII as backslash-x-hex
  uint8_t systemInfoResult = 0;  // result byte of reply 144
  uint8_t wifiInfoResult = 0;    // result byte of reply 145

  // Status replies (64).
  StatusFault statusFault = StatusFault::None;
  size_t shortStatusBytes = 100;

  // Binding: after a confirmed unbind that clears the files, 16 answers 4 for this long (0: never).
  int deletingDataMs = 0;

  // Audio and companion camera.
  bool denoiseFollowsMicMode = false;  // mic mode 1 sets audio_denoise to denoiseLevel, other modes to 0
  uint8_t denoiseLevel = 2;
  int zoomStep = 10;
  int zoomMin = 100;
  int zoomMax = 400;

  // System commands.
  bool factoryResetOn62 = false;  // back to the factory preset (identity kept), then a reboot
  RebootAction rebootOn63 = RebootAction::None;
  int rebootDelayMs = 200;

  // USB mode (53, 67): leave the bus, come back with the persistent state kept, show the volume.
  int usbLeaveMs = 100;
  int usbBackMs = 400;
  VolumeTiming volume = VolumeTiming::BeforeReauthentication;
  int volumeDelayMs = 50;
  std::string volumePath;  // where 68 looks for packages when no UsbVolume is attached
  std::map<std::string, std::string> packageMd5;  // by package name, hex digits; absent: any file passes

  // Firmware installation (68).
  OtaOutcome otaOutcome = OtaOutcome::Success;
  uint8_t otaErrorCode = 7;
  int otaStepMs = 200;
  int otaPercentStep = 25;
  std::string firmwareAfterOta;  // non-empty: after success the device reboots with this firmware_version
  int otaRebootMs = 300;
};

// Per command: no reply, a later reply, or the same reply more than once.
struct ReplyKnob {
  bool drop = false;
  int delayMs = 0;
  int copies = 1;
};

struct MarkRecord {
  int type = 0;
  uint32_t meet_long = 0;  // at arrival
  int result = 0;
};

struct ScreenshotRecord {
  int32_t time_point = 0;
  std::string file_object_name;
  std::vector<uint8_t> raw_name;  // the 256 bytes as sent
  int result = 0;
};

struct ClockRecord {
  int cmd = 0;           // 54, 55, 56 or 60
  int show_mode = -1;    // 54, 56
  int auto_sync = -1;    // 55, 56
  DeviceClock clock;     // 56, 60
  int64_t receivedAt = 0;  // the computer's clock at arrival, seconds since the epoch
};

struct OtaRecord {
  int op = 0;
  std::string package_name;
  int result = 0;
};

// What the device was told, for assertions.
struct Observations {
  std::vector<MarkRecord> marks;
  std::vector<ScreenshotRecord> screenshots;
  std::vector<ClockRecord> clockSettings;
  std::vector<OtaRecord> otaOperations;
  std::vector<int> otaAcknowledgements;  // bytes of 70
  std::vector<int> meetingOperations;    // op bytes of 31
  std::vector<int> meetingModes;         // bytes of 34
  std::vector<int> autoConnect;          // bytes of 30
  std::vector<int> pucDirections;        // bytes of 75
  std::vector<uint16_t> uploadRequests;  // meeting ids of 35
  std::vector<std::vector<uint8_t>> bindCommands;  // every payload of 18
  std::vector<FileTransfer> fileTransfers;         // 71
  std::vector<int> unknownCommands;
  int binds = 0;                 // 18 that bound an unbound device
  int scans = 0;                 // 23
  int meetingInfoRequests = 0;   // 36 received
  int meetingInfoReplies = 0;    // 36 answered
  int usbModeRequests = 0;       // 53 and 67 accepted
  int reboots = 0;               // device-initiated reboots and replugs of the model's own
};

// The first byte a host reads from a failed authentication reply (command 19) when the device
// holds deviceBindKey and the host used hostBindKey: the device can only encrypt its one-byte
// result with its own key. With different keys the host decrypts garbage; a test that wants a
// clean failure picks keys for which this is non-zero (0 reads as success).
uint8_t authFailureSeenByHost(const std::string& deviceBindKey, const std::string& hostBindKey, uint8_t result = 1,
                              uint8_t fillByte = 0);

class KovModel : public DeviceModel {
 public:
  explicit KovModel(DeviceState initial = DeviceState::preset("default"), ModelOptions options = {});
  ~KovModel() override;
  KovModel(const KovModel&) = delete;
  KovModel& operator=(const KovModel&) = delete;

  // DeviceModel.
  void onAttach(const std::string& hidSerial) override;
  Reply onCommand(const HostCommand& command) override;
  int bindCheckResult() override;
  std::optional<int> scriptedResult(int cmd) override;
  Binding binding() const override;
  void onAuthenticated(bool ok) override;
  void onUnauthenticated() override;
  void shapeLinkReply(int cmd, Reply& reply) override;
  HeartbeatRecord heartbeat() const override;
  void onLinkReset() override;
  void onReplug(bool keepPersistentState) override;
  // "confirm password", "wrong password", "confirm unbind".
  bool deviceAction(const std::string& action, std::string* detail) override;

  // State: read, change at once or after a delay. A change that alters the heartbeat pushes one
  // to a generation-2 host.
  DeviceState state() const;
  void update(std::function<void(DeviceState&)> change, Ms delay = Ms(0));
  // Fields by name (see setStateField); throws std::runtime_error and changes nothing on error.
  void setFields(const nlohmann::json& object);
  std::string hidSerial() const;

  // What 64 and 0 answer now.
  std::vector<uint8_t> statusReply() const;
  std::vector<uint8_t> devInfoReply() const;

  // Scripting.
  // Result bytes for the next replies to cmd, in order; the last one then repeats. A non-zero
  // scripted result is a refusal: the command changes nothing.
  void scriptReplies(int cmd, std::vector<int> results);
  void setReplyKnob(int cmd, ReplyKnob knob);
  ModelOptions options() const;
  void setOptions(const ModelOptions& options);
  void updateOptions(const std::function<void(ModelOptions&)>& change);
  // The device's clock for its own timed changes (meeting end, Wi-Fi and installation steps, the
  // USB-mode switch, the end of data deletion, scheduled updates): held, a phase such as
  // "ending" lasts until the test lets it go; runNextTimedChange makes the earliest held change
  // now (false when none waits). Released, changes that fell due meanwhile run at once, in order.
  void holdTimedChanges();
  void releaseTimedChanges();
  bool runNextTimedChange();
  // The user's answer on the device. False when there is nothing to confirm (unbind).
  bool confirmOnDevice(Confirm what);
  void setLanguageTable(LanguageTable table);
  // The volume that appears in USB mode (mounted and unmounted by the model).
  void attachVolume(std::shared_ptr<UsbVolume> volume);
  // Called (from the model's timer thread) when the USB-mode volume appears or goes.
  void setVolumeListener(std::function<void(bool present, const std::string& path)> listener);
  bool volumePresent() const;
  // Shows or takes away the USB-mode volume at once, as if the device had switched (control socket).
  void setVolumePresent(bool present) { setVolume(present); }
  // The next USB-mode switch shows no volume (a desktop that never mounts it); setVolumePresent
  // shows it later. Once: the switch after that shows the volume as the options say.
  void withholdVolumeAtNextSwitch();
  std::string volumePath() const;

  // Observation.
  Observations observations() const;
  bool authenticated() const;

 private:
  enum class Prompt { None, Waiting, Verified, Wrong };

  Reply respond(const HostCommand& command);  // under mutex_
  Reply respondBinding(const HostCommand& command, const std::optional<int>& scripted);
  Reply respondWifi(const HostCommand& command, const std::optional<int>& scripted);
  Reply respondMeeting(const HostCommand& command, const std::optional<int>& scripted);
  Reply respondSettings(const HostCommand& command, const std::optional<int>& scripted);
  Reply respondDevice(const HostCommand& command, const std::optional<int>& scripted);
  std::optional<int> takeScript(int cmd);

  // Flows (under mutex_ unless named otherwise).
  void startWifiConnect(const WifiConnectCommand& request);
  void applyWifiStatus(uint64_t run, int status, const WifiConnectCommand& request);  // takes mutex_
  void setWifiStatus(int status, const WifiConnectCommand& request);
  void clearWifiConnection();
  void bumpWifiCrc();
  void bumpSystemCrc();
  void startUsbMode();
  void startOta();
  void otaStep(uint64_t run);  // takes mutex_
  void finishOta(bool success);
  void unbindConfirmed(uint8_t needClearFile);
  void scheduleTick();
  void scheduleTickRun(uint64_t run);
  void setVolume(bool present);  // takes mutex_; not under mutex_
  void later(Ms delay, std::function<void()> task);
  // Runs change under mutex_, then notifies when the heartbeat changed.
  void mutate(const std::function<void(DeviceState&)>& change);
  std::string volumePathLocked() const;
  std::vector<uint8_t> statusReplyLocked() const;
  std::string packageCheck(const std::string& packageName) const;  // "" when the package passes

  mutable std::mutex mutex_;
  DeviceState initial_;
  DeviceState state_;
  ModelOptions options_;
  std::string hidSerial_;
  std::map<int, std::vector<int>> scripts_;
  std::map<int, ReplyKnob> knobs_;
  LanguageTable languages_ = LanguageTable::builtIn();
  std::shared_ptr<UsbVolume> volume_;
  std::function<void(bool, const std::string&)> volumeListener_;
  Observations obs_;
  Prompt prompt_ = Prompt::None;
  std::optional<uint8_t> pendingUnbind_;  // need_clear_file of an accepted 21
  bool authenticated_ = false;
  bool volumeOnAuthentication_ = false;
  bool withholdVolume_ = false;
  uint64_t epoch_ = 0;  // a fresh replug drops the work scheduled before it
  uint64_t wifiRun_ = 0;
  uint64_t otaRun_ = 0;
  uint64_t meetingRun_ = 0;
  uint64_t tickRun_ = 0;
  std::optional<TimePoint> last36_;
  int meetingsStarted_ = 0;
  TaskTimer timer_;  // last: stopped first
};

}  // namespace kovsim
