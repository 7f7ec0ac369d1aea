/*
 * Lays out device state as fixed-size byte records and takes command payloads apart again, both by
 * absolute offsets. The put helpers write into a buffer that the record functions first size and
 * zero, so gaps between fields stay 0. The get helpers treat bytes beyond the end of a payload as
 * 0, which lets the parse functions accept short input without checking its size first. Numbers
 * are little-endian, and text sits in fixed-width fields padded with zeros. An offset changed on
 * one side must be changed by whoever reads or writes the other side too.
 */
#include "reply_records.h"

#include "checksums.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kovsim {

// The at() calls throw std::out_of_range when the field does not fit, so a wrong offset cannot
// write past the record.
void putLe16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v & 0xFF);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void putLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

void putLe64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  for (size_t i = 0; i < 8; ++i) b.at(at + i) = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

// Missing bytes count as 0: a buffer that ends after the low byte 0x34 yields 0x0034. The wider
// getters follow the same rule.
uint16_t getLe16(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>((at < b.size() ? b[at] : 0) | ((at + 1 < b.size() ? b[at + 1] : 0) << 8));
}

uint32_t getLe32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at + i < b.size() ? b[at + i] : 0) << (8 * i);
  return v;
}

uint64_t getLe64(const std::vector<uint8_t>& b, size_t at) {
  uint64_t v = 0;
  for (size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at + i < b.size() ? b[at + i] : 0) << (8 * i);
  return v;
}

// Clears the whole field before copying, so no older text remains behind a shorter one. Longer
// text is cut at width, and text that fills the field has no terminating zero. The caller must
// make sure that at + width lies inside the buffer, as it is not checked here.
void putText(std::vector<uint8_t>& b, size_t at, size_t width, const std::string& text) {
  std::fill(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + width), 0);
  std::memcpy(b.data() + at, text.data(), std::min(width, text.size()));
}

// Ends at the first zero, at width or at the end of the buffer, whichever comes first, so it can
// also read fields that putText filled to the last byte.
std::string getText(const std::vector<uint8_t>& b, size_t at, size_t width) {
  std::string out;
  for (size_t i = at; i < at + width && i < b.size() && b[i] != 0; ++i) out += static_cast<char>(b[i]);
  return out;
}

// The serial set in the device state wins; the HID serial is used only while that one is empty.
std::string reportedSerial(const DeviceState& s, const std::string& hidSerial) {
  return s.dev_sn.empty() ? hidSerial : s.dev_sn;
}

// The fields mostly lie back to back, so each offset is the previous one plus its width: the token
// starts at 34 and runs for 512 bytes, which puts passwd_flag at 546. Byte 548 is left at 0.
// Widening one field would move all that follow it.
std::vector<uint8_t> devInfoRecord(const DeviceState& s, const std::string& hidSerial) {
  std::vector<uint8_t> b(record::kDevInfo, 0);
  putText(b, 0, 16, reportedSerial(s, hidSerial));
  b[16] = s.bind_flag;
  b[17] = s.delete_file;
  putText(b, 18, 16, s.bind_user_id);
  putText(b, 34, 512, s.dev_token);
  b[546] = s.passwd_flag;
  b[547] = s.init_flag;
  putText(b, 549, 96, s.firmware_version);
  putText(b, 645, 63, s.min_client_version);
  b[708] = static_cast<uint8_t>(s.audio_model_type);
  putText(b, 709, 32, s.model_version);
  putText(b, 741, 32, s.device_model);
  putText(b, 773, 128, s.dev_url);
  putText(b, 901, 32, s.soc_id);
  return b;
}

namespace {

// Turns bytes outside printable ASCII, and the backslash itself, into \x and two hex digits. Bytes
// C3 A9 become the eight characters \xc3\xa9. Escaping the backslash keeps a literal \x in a name
// distinct from an escaped byte.
std::string escapedSsid(const std::string& ssid) {
  std::string out;
  // The unsigned type matters: a negative char would be widened with leading f digits and no
  // longer fit the five-byte buffer.
  for (unsigned char c : ssid) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> statusRecord(const DeviceState& s, const StatusOptions& options) {
  std::vector<uint8_t> b(record::kStatus, 0);
  b[1] = static_cast<uint8_t>((s.bind_flag ? 0x01 : 0) | (s.dev_passwd_status ? 0x04 : 0));
  b[3] = s.puc_status;
  b[4] = s.puc_mode;
  putLe16(b, 5, s.puc_zoom_val);
  putText(b, 11, 7, s.puc_dev_uuid);
  // The 64-byte limit applies after escaping, so a name of 16 escaped bytes already fills the
  // field.
  putText(b, 18, 64, options.escapeSsid ? escapedSsid(s.wifi_ssid) : s.wifi_ssid);
  putText(b, 82, 32, s.wifi_mac);
  putText(b, 114, 32, s.wifi_ip);
  b[146] = s.wifi_dev_rssi;
  b[147] = s.wifi_dev_encry_mode;
  b[148] = s.wifi_dev_status;
  b[149] = s.wifi_dev_switch;
  b[150] = static_cast<uint8_t>((s.audio_source_speaker_mute ? 0x40 : 0) | (s.audio_source_mic_mute ? 0x80 : 0));
  b[151] = s.audio_speaker_volume;
  b[152] = s.audio_mic_volume;
  b[153] = s.audio_voice_db;
  // Equalizer mode takes bits 0-3, microphone mode bits 4-7, the UAC input bit 8 and the reserved
  // value bits 11-15; bits 9 and 10 stay 0. Equalizer 2, microphone 1 and UAC 1 give 0x0112,
  // stored as 12 01. The masks stop an oversized value from spilling into its neighbour.
  const uint16_t audio = static_cast<uint16_t>((s.audio_eq_mode & 0x0F) | ((s.audio_mic_mode & 0x0F) << 4) |
                                               ((s.audio_uac_input & 0x01) << 8) | ((s.audio_reserved & 0x1F) << 11));
  putLe16(b, 154, audio);
  // Status sits in bits 0-2 and mode in bits 5-6: status 1 with mode 2 gives 0x41.
  b[156] = static_cast<uint8_t>((s.meet_status & 0x07) | ((s.meet_mode & 0x03) << 5));
  putLe32(b, 157, s.meet_long);
  b[161] = s.meet_switch & 0x01;
  b[162] = s.meet_type;
  b[164] = s.battery_level;
  putLe16(b, 168, s.upload_meeting_id);
  b[170] = s.upload_meeting_status;
  putLe32(b, 171, s.storage_total_space);
  putLe32(b, 175, s.storage_used_space);
  b[179] = s.time_NTP_sync_flag;
  b[180] = s.time_show_mode_flag;
  putText(b, 181, 4, s.language_code);
  putText(b, 185, 64, s.country_name);
  putText(b, 249, 64, s.timezone_name);
  b[313] = s.ota_upgrade_status;
  b[314] = s.ota_error_code;
  b[315] = s.ota_upgrade_percent;
  b[316] = s.now_wifi_set_ui;
  b[317] = s.user_improv_plan;
  // Must come after the settings and battery bytes are written, since the checksum is computed
  // from the record itself.
  b[record::kStatusCrc] = statusCrc(b);
  return b;
}

// Covers the settings range, both ends included, and then the battery byte. The first result seeds
// the second call, so the two areas count as one run of data. A record that is too short gives 0,
// which can also be a genuine checksum.
uint8_t statusCrc(const std::vector<uint8_t>& status) {
  if (status.size() < record::kStatus) return 0;
  const size_t n = record::kStatusSettingsTo - record::kStatusSettingsFrom + 1;
  const uint8_t crc = crc8Smbus(status.data() + record::kStatusSettingsFrom, n);
  return crc8Smbus(&status[record::kStatusBattery], 1, crc);
}

// True as soon as one byte in the settings range is non-zero. The range is clipped to the buffer,
// so an empty record gives false.
bool statusSettingsPresent(const std::vector<uint8_t>& status) {
  for (size_t i = record::kStatusSettingsFrom; i <= record::kStatusSettingsTo && i < status.size(); ++i) {
    if (status[i]) return true;
  }
  return false;
}

HeartbeatRecord heartbeatRecord(const DeviceState& s) {
  HeartbeatRecord h;
  h.audio_voice_db = s.audio_voice_db;
  h.dev_bind_status = s.bind_flag;
  h.puc_status = s.puc_status;
  h.upload_meeting_id = s.upload_meeting_id;
  h.upload_meeting_status = s.upload_meeting_status;
  h.meet_status = s.meet_status;
  h.meet_long = s.meet_long;
  h.meet_mode = s.meet_mode;
  h.meet_type = s.meet_type;
  h.puc_track_area_support = s.puc_track_area_support;
  h.battery_level = s.battery_level;
  h.ota_upgrade_status = s.ota_upgrade_status;
  h.ota_error_code = s.ota_error_code;
  h.ota_upgrade_percent = s.ota_upgrade_percent;
  h.wifi_dev_rssi = s.wifi_dev_rssi;
  h.wifi_dev_encry_mode = s.wifi_dev_encry_mode;
  h.wifi_dev_status = s.wifi_dev_status;
  h.wifi_dev_switch = s.wifi_dev_switch;
  h.audio_speaker_volume = s.audio_speaker_volume;
  h.audio_mic_volume = s.audio_mic_volume;
  h.audio_eq_mode = s.audio_eq_mode;
  h.audio_mic_mode = s.audio_mic_mode;
  h.audio_source_mic_mute = s.audio_source_mic_mute;
  h.audio_source_speaker_mute = s.audio_source_speaker_mute;
  h.audio_uac_input = s.audio_uac_input;
  h.time_NTP_sync_flag = s.time_NTP_sync_flag;
  h.time_show_mode_flag = s.time_show_mode_flag;
  h.user_improv_plan = s.user_improv_plan;
  h.puc_mode = s.puc_mode;
  h.puc_privacy_enable = s.puc_privacy_enable;
  h.puc_exy_privacy_enable = s.puc_exy_privacy_enable;
  h.puc_zoom_val = s.puc_zoom_val;
  // Cleared first because the copy below takes only as many bytes as the text has, up to 7. An id
  // of 7 characters leaves no terminating zero among those bytes.
  h.puc_dev_uuid.fill(0);
  std::memcpy(h.puc_dev_uuid.data(), s.puc_dev_uuid.data(), std::min<size_t>(7, s.puc_dev_uuid.size()));
  h.dev_passwd_status = s.dev_passwd_status;
  h.audio_denoise = s.audio_denoise;
  h.audio_reserved = s.audio_reserved;
  h.now_wifi_set_ui = s.now_wifi_set_ui;
  h.storage_total_space = s.storage_total_space;
  h.storage_used_space = s.storage_used_space;
  h.system_setting_crc = s.system_setting_crc;
  h.wifi_setting_crc = s.wifi_setting_crc;
  h.meet_switch = s.meet_switch;
  h.cascade_status = s.cascade_status;
  h.puc_sound_source = s.puc_sound_source;
  h.puc_stable_switch = s.puc_stable_switch;
  h.puc_track_area = s.puc_track_area;
  return h;
}

std::vector<uint8_t> systemBaseInfoRecord(const DeviceState& s, uint8_t result) {
  std::vector<uint8_t> b(record::kSystemBaseInfo, 0);
  putText(b, 0, 4, s.language_code);
  putText(b, 4, 64, s.country_name);
  putText(b, 68, 64, s.timezone_name);
  b[132] = result;
  return b;
}

std::vector<uint8_t> wifiBaseInfoRecord(const DeviceState& s, uint8_t result) {
  std::vector<uint8_t> b(record::kWifiBaseInfo, 0);
  putText(b, 0, 64, s.wifi_ssid);
  putText(b, 64, 32, s.wifi_mac);
  putText(b, 96, 32, s.wifi_ip);
  b[128] = result;
  return b;
}

// A negative count means the number of entries actually written. Any other value goes into the
// count byte as given, so a reply can announce more or fewer networks than it holds. Entries
// beyond kWifiListEntries are left out.
std::vector<uint8_t> wifiListRecord(const std::vector<ScanEntry>& entries, uint8_t result, int count) {
  std::vector<uint8_t> b(record::kWifiList, 0);
  b[0] = result;
  const size_t n = std::min(entries.size(), record::kWifiListEntries);
  b[1] = static_cast<uint8_t>(count < 0 ? static_cast<int>(n) : count);
  for (size_t i = 0; i < n; ++i) {
    // Two bytes, result and count, come before the first entry.
    const size_t at = 2 + i * record::kWifiInfo;
    putText(b, at, 64, entries[i].ssid);
    b[at + 64] = entries[i].rssi;
    b[at + 65] = entries[i].security;
    b[at + 66] = entries[i].pwd_record;
  }
  return b;
}

std::vector<uint8_t> uploadStatusRecord(const DeviceState& s) {
  std::vector<uint8_t> b(record::kUploadStatus, 0);
  putText(b, 2, 642, s.upload_url);
  return b;
}

std::vector<uint8_t> deviceTokenRecord(const DeviceState& s) {
  std::vector<uint8_t> b(record::kDeviceToken, 0);
  putText(b, 210, 512, s.dev_token);
  return b;
}

// An empty device id falls back to the reported serial and an empty time zone to the device's own,
// so a default meeting still yields a filled record.
std::vector<uint8_t> meetingInfoRecord(const DeviceState& s, const std::string& hidSerial) {
  const MeetingInfo& m = s.meeting;
  std::vector<uint8_t> b(record::kMeetingInfo, 0);
  putText(b, 0, 24, m.device_id.empty() ? reportedSerial(s, hidSerial) : m.device_id);
  putLe64(b, 24, m.start_time);
  b[32] = m.meeting_type;
  putText(b, 33, 64, m.language);
  putText(b, 97, 128, m.local_meeting_id);
  putText(b, 225, 576, m.timezone.empty() ? s.timezone_name : m.timezone);
  return b;
}

// Text fields missing from a short payload come out empty and numbers come out as 0. The complete
// payload is also kept in raw, so a caller can look at bytes that no field covers.
BindCommand parseBindCommand(const std::vector<uint8_t>& p) {
  BindCommand c;
  c.user_id = getText(p, 0, 16);
  // Copied byte by byte and not with getText, which would stop at the first zero byte within the
  // key.
  for (size_t i = 0; i < 64; ++i) c.bind_key[i] = 16 + i < p.size() ? p[16 + i] : 0;
  c.cloud_url = getText(p, 80, 128);
  c.device_token = getText(p, 208, 512);
  BindDetails& d = c.details;
  d.nick_name = getText(p, 720, 128);
  d.email = getText(p, 848, 128);
  d.phone = getText(p, 976, 32);
  d.membership_url = getText(p, 1008, 128);
  d.benefit_reset_time = static_cast<int64_t>(getLe64(p, 1136));
  d.cloud_transcription_limit = getLe32(p, 1144);
  d.cloud_transcription_used = getLe32(p, 1148);
  d.llm_invoke_limit = getLe32(p, 1152);
  d.llm_invoke_used = getLe32(p, 1156);
  d.storage_limit = getText(p, 1160, 16);
  d.storage_used = getText(p, 1176, 16);
  d.vip_expire_time = static_cast<int64_t>(getLe64(p, 1192));
  d.vip_level = getText(p, 1200, 16);
  d.raw = p;
  return c;
}

WifiConnectCommand parseWifiConnect(const std::vector<uint8_t>& p) {
  WifiConnectCommand c;
  c.ssid = getText(p, 0, 64);
  c.password = getText(p, 64, 64);
  // The mode follows the two 64-byte text fields, so a payload of 128 bytes or less leaves it at
  // 0.
  c.encry_mode = p.size() > 128 ? p[128] : 0;
  return c;
}

ScreenshotCommand parseScreenshot(const std::vector<uint8_t>& p) {
  ScreenshotCommand c;
  c.time_point = static_cast<int32_t>(getLe32(p, 0));
  c.file_object_name = getText(p, 4, 256);
  // raw_name keeps all 256 bytes of the name field, including those after the first zero, which
  // file_object_name loses.
  c.raw_name.assign(256, 0);
  for (size_t i = 0; i < 256 && 4 + i < p.size(); ++i) c.raw_name[i] = p[4 + i];
  return c;
}

DateTimeSetting parseDateTimeSetting(const std::vector<uint8_t>& p) {
  auto at = [&](size_t i) -> int { return i < p.size() ? p[i] : 0; };
  DateTimeSetting t;
  t.time_show_mode = static_cast<uint8_t>(at(0));
  t.auto_sync = static_cast<uint8_t>(at(1));
  // The year is the only two-byte value here: E9 07 reads as 0x07E9, which is 2025. Nothing is
  // range-checked, so month 0 or 13 passes through unchanged.
  t.clock.year = getLe16(p, 2);
  t.clock.month = at(4);
  t.clock.day = at(5);
  t.clock.hour = at(6);
  t.clock.minute = at(7);
  t.clock.second = at(8);
  return t;
}

DeviceClock parseSysTime(const std::vector<uint8_t>& p) {
  // The index counts 32-bit values, not bytes: i32(3) reads the hour from bytes 12 to 15. The cast
  // through int32_t keeps negative values negative.
  auto i32 = [&](size_t i) { return static_cast<int>(static_cast<int32_t>(getLe32(p, i * 4))); };
  DeviceClock c;
  c.year = i32(0);
  c.month = i32(1);
  c.day = i32(2);
  c.hour = i32(3);
  c.minute = i32(4);
  c.second = i32(5);
  return c;
}

OtaCommand parseOtaCommand(const std::vector<uint8_t>& p) {
  OtaCommand c;
  c.op = p.empty() ? 0 : p[0];
  c.package_name = getText(p, 1, 128);
  return c;
}

FileTransfer parseFileTransfer(const std::vector<uint8_t>& p) {
  FileTransfer f;
  f.length = static_cast<int32_t>(getLe32(p, 0));
  f.marker = getLe32(p, 4);
  f.zero = getLe32(p, 8);
  // Data is whatever follows the 12-byte header, so its size comes from the payload and not from
  // the length field. A payload with the header alone leaves it empty.
  if (p.size() > 12) f.data.assign(p.begin() + 12, p.end());
  return f;
}

}  // namespace kovsim
