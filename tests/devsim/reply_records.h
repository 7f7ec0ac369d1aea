// The device's reply records and the host's command payloads, as byte arrays laid out by the
// wire tables: device information (0), full status (64) with its CRC-8, system and Wi-Fi base
// information (144, 145), the scan list (24), upload address (35), device token (22), meeting
// record (36), and the decoders of the payloads the device reads (18, 25, 26, 28, 37, 56, 60,
// 68, 71). Every record is built from a DeviceState; nothing here keeps state.
#pragma once

#include "device_state.h"
#include "heartbeat_encoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kovsim {

namespace record {
constexpr size_t kDevInfo = 933;
constexpr size_t kStatus = 318;
constexpr size_t kSystemBaseInfo = 133;
constexpr size_t kWifiBaseInfo = 129;
constexpr size_t kWifiInfo = 67;
constexpr size_t kWifiListEntries = 64;
constexpr size_t kWifiList = 2 + kWifiListEntries * kWifiInfo;
constexpr size_t kUploadStatus = 644;
constexpr size_t kDeviceToken = 722;
constexpr size_t kMeetingInfo = 801;
constexpr size_t kWifiDisconnect = 65;
constexpr size_t kOtaStatus = 4;
constexpr size_t kBindFlag = 17;
static_assert(kWifiList == 4290, "scan list record size");

// Status record offsets.
constexpr size_t kStatusCrc = 2;
constexpr size_t kStatusBattery = 164;
constexpr size_t kStatusSettingsFrom = 181;
constexpr size_t kStatusSettingsTo = 312;  // inclusive
}  // namespace record

// Little-endian access and fixed-width texts (zero-padded; a text that fills its field has no
// terminator).
void putLe16(std::vector<uint8_t>& b, size_t at, uint16_t v);
void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v);
void putLe64(std::vector<uint8_t>& b, size_t at, uint64_t v);
uint16_t getLe16(const std::vector<uint8_t>& b, size_t at);
uint32_t getLe32(const std::vector<uint8_t>& b, size_t at);
uint64_t getLe64(const std::vector<uint8_t>& b, size_t at);
void putText(std::vector<uint8_t>& b, size_t at, size_t width, const std::string& text);
// The text of a field: up to its first zero byte, never past its width (missing bytes: none).
std::string getText(const std::vector<uint8_t>& b, size_t at, size_t width);

// The serial the device reports: dev_sn, or the HID serial when dev_sn is empty.
std::string reportedSerial(const DeviceState& s, const std::string& hidSerial);

std::vector<uint8_t> devInfoRecord(const DeviceState& s, const std::string& hidSerial);

struct StatusOptions {
  bool escapeSsid = false;  // bytes outside printable ASCII written as backslash, "x", two hex digits
};
std::vector<uint8_t> statusRecord(const DeviceState& s, const StatusOptions& options = {});
// CRC-8/SMBUS over bytes 181..312, then byte 164. The record must hold 318 bytes.
uint8_t statusCrc(const std::vector<uint8_t>& status);
// The host's validity rule: some byte of 181..312 is non-zero.
bool statusSettingsPresent(const std::vector<uint8_t>& status);

HeartbeatRecord heartbeatRecord(const DeviceState& s);

std::vector<uint8_t> systemBaseInfoRecord(const DeviceState& s, uint8_t result);
std::vector<uint8_t> wifiBaseInfoRecord(const DeviceState& s, uint8_t result);
// count < 0: the number of entries (at most 64); otherwise that count, with at most 64 entries.
std::vector<uint8_t> wifiListRecord(const std::vector<ScanEntry>& entries, uint8_t result, int count);
std::vector<uint8_t> uploadStatusRecord(const DeviceState& s);
std::vector<uint8_t> deviceTokenRecord(const DeviceState& s);
std::vector<uint8_t> meetingInfoRecord(const DeviceState& s, const std::string& hidSerial);

// Command payloads.
struct BindCommand {
  std::string user_id;
  std::array<uint8_t, 64> bind_key{};
  std::string cloud_url;
  std::string device_token;
  BindDetails details;
};
BindCommand parseBindCommand(const std::vector<uint8_t>& payload);  // command 18, 1216 bytes

struct WifiConnectCommand {
  std::string ssid;
  std::string password;
  uint8_t encry_mode = 0;  // 99: use the remembered password
};
WifiConnectCommand parseWifiConnect(const std::vector<uint8_t>& payload);  // 25

struct ScreenshotCommand {
  int32_t time_point = 0;
  std::string file_object_name;     // up to the first zero, at most 256 bytes
  std::vector<uint8_t> raw_name;    // the 256 bytes as sent
};
ScreenshotCommand parseScreenshot(const std::vector<uint8_t>& payload);  // 37

struct DateTimeSetting {
  uint8_t time_show_mode = 0;
  uint8_t auto_sync = 0;
  DeviceClock clock;
};
DateTimeSetting parseDateTimeSetting(const std::vector<uint8_t>& payload);  // 56, 9 bytes
DeviceClock parseSysTime(const std::vector<uint8_t>& payload);              // 60, six i32

struct OtaCommand {
  uint8_t op = 0;
  std::string package_name;
};
OtaCommand parseOtaCommand(const std::vector<uint8_t>& payload);  // 68

struct FileTransfer {
  int32_t length = 0;
  uint32_t marker = 0;
  uint32_t zero = 0;
  std::vector<uint8_t> data;
};
FileTransfer parseFileTransfer(const std::vector<uint8_t>& payload);  // 71

}  // namespace kovsim
