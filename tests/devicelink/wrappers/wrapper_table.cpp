/*
 * Builds the table that pairs each controller wrapper with the command number and payload bytes it
 * should put on the link. Records with several fields are described twice: the expected bytes are
 * placed by numeric offset, while the record that is sent is filled through its struct fields, so
 * a moved or resized field shows up as a mismatch. BuildRows assembles the rows through RecordRow,
 * ByteRow and EmptyRow or by hand, and AllWrapperRows keeps the one finished list. The
 * authentication helpers use the same user id and bind key as the rows.
 */
#include "wrapper_table.h"

#include <cstring>
#include <string>

#include "modules/usbcdc/le_bytes.h"

namespace wrappers {

namespace {

using KOV::HidMavlinkController;

// ---- expected bytes, placed by offset ----------------------------------------------------------

Bytes Zeros(size_t n) { return Bytes(n, 0); }

// Writes the characters without a terminator; the zeros already in b end and pad the text. There
// is no bounds check, so offset plus text length must stay within b.
void PutText(Bytes& b, size_t offset, const std::string& text) {
  std::memcpy(b.data() + offset, text.data(), text.size());
}

// Writes the low width bytes of value, lowest first, whatever the host's byte order: 0x1234 with
// width 2 becomes 34 12. width must not exceed 8, since a shift by 64 would be undefined.
void PutLe(Bytes& b, size_t offset, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) b[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

Bytes Text(const std::string& text, size_t width) {
  Bytes b = Zeros(width);
  PutText(b, 0, text);
  return b;
}

// ---- records, filled field by field ------------------------------------------------------------

template <size_t N>
void Copy(char (&field)[N], const std::string& text) {
  // Copies at most N bytes and adds no terminator. A shorter text relies on the record being
  // zeroed beforehand, and one of N or more bytes fills the field completely.
  std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// Plain arrays: the rows are built while test suites register, before other files' statics.
constexpr char kUserId[] = "10001";
constexpr char kBindKey[] = "Zq7!bindKey-0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";
static_assert(sizeof(kBindKey) == 64 + 1, "the bind key fills its 64-byte field");
constexpr char kUnbindToken[] = "unbind-token-5f3c";
constexpr char kCloudUrl[] = "https://cloud.example.test";
constexpr char kDeviceToken[] = "device-token-7a1e";
constexpr char kMembershipUrl[] = "https://cloud.example.test/member";

// A row for a command with a one-record payload: fill builds the record, call sends it.
template <typename Record, typename Fill, typename Call>
WrapperRow RecordRow(std::string method, int cmd, int bytes, bool encrypted, Bytes expected, Fill fill, Call call) {
  // Value-initialisation zeroes the record, so fields that fill leaves alone match the zero bytes
  // in the expected payload.
  Record record{};
  fill(record);
  WrapperRow row;
  row.method = std::move(method);
  row.cmd = cmd;
  row.bytes = bytes;
  row.encrypted_once_keyed = encrypted;
  row.payload = std::move(expected);
  // The lambda holds its own copies of record and call, so the row can be sent long after this
  // function has returned, and each send starts from the same bytes.
  row.send = [record, call](HidMavlinkController& c) { return call(c, record); };
  return row;
}

// A row for a command with a one-byte record whose only field is set to value.
template <typename Record>
WrapperRow ByteRow(std::string method, int cmd, uint8_t value, bool (HidMavlinkController::*call)(const Record&)) {
  // With the size fixed at one, the memcpy below sets the whole record without needing the field's
  // name. Every row built here is marked as encrypted once keyed.
  static_assert(sizeof(Record) == 1, "one-byte record");
  return RecordRow<Record>(
      std::move(method), cmd, 1, true, Bytes{value}, [value](Record& r) { std::memcpy(&r, &value, 1); },
      [call](HidMavlinkController& c, const Record& r) { return (c.*call)(r); });
}

// payload is not touched, because a command without a record is expected to arrive with no data.
WrapperRow EmptyRow(std::string method, int cmd, bool encrypted, bool (HidMavlinkController::*call)()) {
  WrapperRow row;
  row.method = std::move(method);
  row.cmd = cmd;
  row.bytes = 0;
  row.encrypted_once_keyed = encrypted;
  row.send = [call](HidMavlinkController& c) { return (c.*call)(); };
  return row;
}

// Offsets are running sums of the field widths: 16 for the user id, plus 64 for the bind key gives
// 80, plus 128 for the URL gives 208, and so on until the 16-byte level at 1200 ends the record at
// 1216. They are plain numbers, not taken from the struct, so a layout change cannot move both
// sides together.
Bytes BindPayload() {
  Bytes b = Zeros(1216);
  PutText(b, 0, kUserId);
  PutText(b, 16, kBindKey);
  PutText(b, 80, kCloudUrl);
  PutText(b, 208, kDeviceToken);
  PutText(b, 720, "Ada");
  PutText(b, 848, "ada@example.test");
  PutText(b, 976, "+4930123456");
  PutText(b, 1008, kMembershipUrl);
  PutLe(b, 1136, 1767225600000ull, 8);
  PutLe(b, 1144, 600, 4);
  PutLe(b, 1148, 125, 4);
  PutLe(b, 1152, 50, 4);
  PutLe(b, 1156, 7, 4);
  PutText(b, 1160, "10GB");
  PutText(b, 1176, "1.5GB");
  PutLe(b, 1192, 0xFFFFFFFFFFFFFFFFull, 8);  // -1
  PutText(b, 1200, "vip2");
  return b;
}

// Must store the same values as BindPayload; a change to one needs the same change in the other.
void FillBind(pc_link_bind_dev_cmd_t& r) {
  Copy(r.user_id, kUserId);
  Copy(r.bind_key, kBindKey);
  Copy(r.cloud_url, kCloudUrl);
  Copy(r.device_token, kDeviceToken);
  Copy(r.nick_name, "Ada");
  Copy(r.email, "ada@example.test");
  Copy(r.phone, "+4930123456");
  Copy(r.membership_url, kMembershipUrl);
  le_put_u64(r.benefit_reset_time, 1767225600000ull);
  le_put_u32(r.cloud_transcription_limit, 600);
  le_put_u32(r.cloud_transcription_used, 125);
  le_put_u32(r.llm_invoke_limit, 50);
  le_put_u32(r.llm_invoke_used, 7);
  Copy(r.storage_limit, "10GB");
  Copy(r.storage_used, "1.5GB");
  // The cast keeps the bit pattern: -1 becomes eight FF bytes, matching offset 1192 in
  // BindPayload.
  le_put_u64(r.vip_expire_time, static_cast<uint64_t>(int64_t{-1}));
  Copy(r.vip_level, "vip2");
}

pc_link_auth_dev_cmd_t AuthRecord() {
  pc_link_auth_dev_cmd_t r{};
  Copy(r.user_id, kUserId);
  Copy(r.bind_key, kBindKey);
  return r;
}

// The header is 12 bytes: the data length at 0, a fixed value at 4 and zeros from 8 to 11.
Bytes FilePayload(int data_len) {
  Bytes b = Zeros(12 + static_cast<size_t>(data_len));
  PutLe(b, 0, static_cast<uint64_t>(data_len), 4);
  PutLe(b, 4, 0x12345678, 4);
  // Steps of 7 modulo 256 give 3, 10, 17 and so on, wrapping from 255 at i = 36 to 6 at i = 37. No
  // value repeats within 256 bytes, so lost or swapped data bytes change the comparison.
  for (int i = 0; i < data_len; ++i) b[12 + static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

std::vector<WrapperRow> BuildRows() {
  using H = HidMavlinkController;
  // Tests address rows by position and take their names from method, so each method string must be
  // unique and a valid gtest name.
  std::vector<WrapperRow> rows;

  // Binding and authentication.
  rows.push_back(EmptyRow("CheckDevStatus", 0, false, &H::CheckDevStatus));
  rows.push_back(RecordRow<pc_link_auth_unbind_dev_cmd_t>(
      "CheckDevToken", 1, 512, false, Text(kUnbindToken, 512),
      [](pc_link_auth_unbind_dev_cmd_t& r) { Copy(r.unbind_token, kUnbindToken); },
      [](H& c, const pc_link_auth_unbind_dev_cmd_t& r) { return c.CheckDevToken(r); }));
  rows.push_back(EmptyRow("offlineUnBind", 2, false, &H::offlineUnBind));
  rows.push_back(EmptyRow("CheckDevBindFlagCmd", 16, false, &H::CheckDevBindFlagCmd));
  {
    Bytes expected = Zeros(33);
    expected[0] = 1;
    rows.push_back(RecordRow<pc_link_verify_dev_passwd_cmd_t>(
        "CheckDevPassWordCmd", 17, 33, true, expected, [](pc_link_verify_dev_passwd_cmd_t& r) { r.step = 1; },
        [](H& c, const pc_link_verify_dev_passwd_cmd_t& r) { return c.CheckDevPassWordCmd(r); }));
  }
  rows.push_back(RecordRow<pc_link_bind_dev_cmd_t>("BindDevCmd", 18, 1216, true, BindPayload(), FillBind,
                                                   [](H& c, const pc_link_bind_dev_cmd_t& r) { return c.BindDevCmd(r); }));
  {
    Bytes expected = Zeros(80);
    PutText(expected, 0, kUserId);
    PutText(expected, 16, kBindKey);
    WrapperRow row;
    row.method = "DevAuthCmd";
    row.cmd = 19;
    row.bytes = 80;
    row.payload = expected;
    // Points at the shared SendAuth, so this row checks the same record that its other callers
    // send.
    row.send = &SendAuth;
    rows.push_back(row);
  }
  rows.push_back(EmptyRow("DevUnAuthCmd", 20, true, &H::DevUnAuthCmd));
  rows.push_back(ByteRow<pc_link_unbind_dev_cmd_t>("UnBindDevCmd", 21, 1, &H::UnBindDevCmd));
  rows.push_back(EmptyRow("GetDevToken", 22, true, &H::GetDevToken));

  // Wi-Fi.
  rows.push_back(EmptyRow("ScanWifi", 23, true, &H::ScanWifi));
  rows.push_back(EmptyRow("GetWifiList", 24, true, &H::GetWifiList));
  {
    // Two 64-byte text fields and one mode byte: 64 + 64 + 1 = 129, which puts the mode at offset
    // 128.
    Bytes expected = Zeros(129);
    PutText(expected, 0, "HomeNet");
    PutText(expected, 64, "s3cret-pass");
    expected[128] = 3;
    rows.push_back(RecordRow<pc_link_wifi_connect_cmd_t>(
        "ConnectWifi", 25, 129, true, expected,
        [](pc_link_wifi_connect_cmd_t& r) {
          Copy(r.ssid, "HomeNet");
          Copy(r.password, "s3cret-pass");
          r.encry_mode = 3;
        },
        [](H& c, const pc_link_wifi_connect_cmd_t& r) { return c.ConnectWifi(r); }));
  }
  {
    Bytes expected = Zeros(65);
    PutText(expected, 0, "HomeNet");
    expected[64] = 1;
    rows.push_back(RecordRow<pc_link_wifi_disconnect_cmd_t>(
        "DisConnectWifi", 26, 65, true, expected,
        [](pc_link_wifi_disconnect_cmd_t& r) {
          Copy(r.ssid, "HomeNet");
          r.forget_password = 1;
        },
        [](H& c, const pc_link_wifi_disconnect_cmd_t& r) { return c.DisConnectWifi(r); }));
  }
  rows.push_back(EmptyRow("GetWifiStatus", 27, true, &H::GetWifiStatus));
  {
    // A 70-byte name fills the field with its first 64 bytes and no terminator.
    const std::string name(70, 'N');
    // Copy takes the smaller of 70 and 64 bytes, so a wrapper that forced a terminator into the
    // last byte would fail.
    rows.push_back(RecordRow<pc_link_wifi_forget_cmd_t>(
        "ForgetWifi", 28, 64, true, Bytes(64, 'N'), [name](pc_link_wifi_forget_cmd_t& r) { Copy(r.ssid, name); },
        [](H& c, const pc_link_wifi_forget_cmd_t& r) { return c.ForgetWifi(r); }));
  }
  rows.push_back(ByteRow<pc_link_wifi_switch_cmd_t>("OperateKovWifiSwitch", 29, 1, &H::OperateKovWifiSwitch));
  rows.push_back(RecordRow<pc_link_wifi_auto_connect_switch_cmd_t>(
      "WifiAutoConnect", 30, 1, true, Bytes{1}, [](pc_link_wifi_auto_connect_switch_cmd_t& r) { r.auto_connect = 1; },
      [](H& c, const pc_link_wifi_auto_connect_switch_cmd_t& r) { return c.WifiAutoConnect(r); }));

  // Meetings.
  rows.push_back(ByteRow<pc_link_meeting_op_cmd_t>("KovMettingOperations", 31, 2, &H::KovMettingOperations));
  rows.push_back(EmptyRow("GetMeetingStatus", 32, true, &H::GetMeetingStatus));
  rows.push_back(ByteRow<pc_link_meeting_mark_cmd_t>("MarkMeetingPoint", 33, 1, &H::MarkMeetingPoint));
  rows.push_back(ByteRow<pc_link_meeting_mode_cmd_t>("SetMeetingMode", 34, 1, &H::SetMeetingMode));
  rows.push_back(RecordRow<pc_link_meeting_get_info_cmd_t>(
      "GetMeetingUploadUrl", 35, 2, true, Bytes{0x34, 0x12},
      [](pc_link_meeting_get_info_cmd_t& r) { le_put_u16(r.upload_meeting_id, 0x1234); },
      [](H& c, const pc_link_meeting_get_info_cmd_t& r) { return c.GetMeetingUploadUrl(r); }));
  rows.push_back(EmptyRow("GetMeetingAllInfo", 36, true, &H::GetMeetingAllInfo));
  {
    const std::string object = "meeting/KOVA12345/m-1/screenshot-0125.png";
    // The 4-byte time point comes first (125 is 7D 00 00 00), leaving 256 bytes from offset 4 for
    // the object name.
    Bytes expected = Zeros(260);
    PutLe(expected, 0, 125, 4);
    PutText(expected, 4, object);
    rows.push_back(RecordRow<pc_link_meeting_screenshot_cmd_t>(
        "MarkMeetingPicture", 37, 260, true, expected,
        [object](pc_link_meeting_screenshot_cmd_t& r) {
          le_put_u32(r.time_point, 125);
          Copy(r.file_object_name, object);
        },
        [](H& c, const pc_link_meeting_screenshot_cmd_t& r) { return c.MarkMeetingPicture(r); }));
  }

  // Audio and microphone.
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetAudioVolume", 38, 40, &H::SetAudioVolume));
  // The audio rows 38 to 43 share one record type, so the compiler cannot catch a mixed-up
  // wrapper; the command number is what tells them apart.
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetAudioMode", 39, 2, &H::SetAudioMode));
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetSpeakerMute", 40, 1, &H::SetSpeakerMute));
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetMicVolume", 41, 60, &H::SetMicVolume));
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetMicMode", 42, 7, &H::SetMicMode));
  rows.push_back(ByteRow<pc_link_set_audio_params_cmd_t>("SetMicMute", 43, 1, &H::SetMicMute));

  // Language, country, time zone, clock, system.
  rows.push_back(EmptyRow("GetKovLanguageList", 45, true, &H::GetKovLanguageList));
  rows.push_back(RecordRow<pc_link_get_sys_language_country_list_cmd_t>(
      "GetKovRegionTypeList", 46, 64, true, Text("English", 64),
      [](pc_link_get_sys_language_country_list_cmd_t& r) { Copy(r.language_name, "English"); },
      [](H& c, const pc_link_get_sys_language_country_list_cmd_t& r) { return c.GetKovRegionTypeList(r); }));
  rows.push_back(RecordRow<pc_link_get_sys_country_timezone_list_cmd_t>(
      "GetKovTimeZoneList", 47, 128, true, Text("Germany", 128),
      [](pc_link_get_sys_country_timezone_list_cmd_t& r) { Copy(r.country_name, "Germany"); },
      [](H& c, const pc_link_get_sys_country_timezone_list_cmd_t& r) { return c.GetKovTimeZoneList(r); }));
  rows.push_back(EmptyRow("GetKovThreeSettingLists", 51, true, &H::GetKovThreeSettingLists));
  rows.push_back(ByteRow<pc_link_set_sys_udisk_mode_cmd_t>("OpenUsbMode", 53, 1, &H::OpenUsbMode));
  rows.push_back(ByteRow<pc_link_set_sys_time_show_mode_cmd_t>("SetIs24HoursSystem", 54, 1, &H::SetIs24HoursSystem));
  rows.push_back(ByteRow<pc_link_set_sys_time_auto_sync_cmd_t>("SetAutoUpdateTime", 55, 1, &H::SetAutoUpdateTime));
  // 24-hour display, automatic clock, 2026-03-05 14:07:09.
  rows.push_back(RecordRow<pc_link_set_sys_all_date_time_setting_cmd_t>(
      "SetTimeSettings", 56, 9, true, Bytes{0, 1, 0xEA, 0x07, 3, 5, 14, 7, 9},
      [](pc_link_set_sys_all_date_time_setting_cmd_t& r) {
        r.time_show_mode = 0;
        r.auto_sync = 1;
        // 2026 is 0x07EA and goes out as EA 07; with the other seven single bytes the record comes
        // to 9.
        le_put_u16(r.year, 2026);
        r.month = 3;
        r.day = 5;
        r.hour = 14;
        r.minute = 7;
        r.second = 9;
      },
      [](H& c, const pc_link_set_sys_all_date_time_setting_cmd_t& r) { return c.SetTimeSettings(r); }));
  rows.push_back(RecordRow<pc_link_set_sys_language_cmd_t>(
      "SetLanguage", 58, 64, true, Text("Deutsch", 64),
      [](pc_link_set_sys_language_cmd_t& r) { Copy(r.language_name, "Deutsch"); },
      [](H& c, const pc_link_set_sys_language_cmd_t& r) { return c.SetLanguage(r); }));
  rows.push_back(RecordRow<pc_link_set_sys_country_cmd_t>(
      "SetKovRegion", 59, 64, true, Text("Germany", 64),
      [](pc_link_set_sys_country_cmd_t& r) { Copy(r.country_name, "Germany"); },
      [](H& c, const pc_link_set_sys_country_cmd_t& r) { return c.SetKovRegion(r); }));
  {
    Bytes expected = Zeros(24);
    const int values[6] = {2026, 3, 5, 14, 7, 9};
    // Here each value takes four bytes, so the offsets run from 0 to 20 and the record is 24
    // bytes, unlike the 9-byte form of SetTimeSettings.
    for (int i = 0; i < 6; ++i) PutLe(expected, static_cast<size_t>(4 * i), static_cast<uint64_t>(values[i]), 4);
    rows.push_back(RecordRow<pc_link_set_sys_time_cmd_t>(
        "SetSysTime", 60, 24, true, expected,
        [](pc_link_set_sys_time_cmd_t& r) {
          le_put_u32(r.year, 2026);
          le_put_u32(r.month, 3);
          le_put_u32(r.day, 5);
          le_put_u32(r.hour, 14);
          le_put_u32(r.minute, 7);
          le_put_u32(r.second, 9);
        },
        [](H& c, const pc_link_set_sys_time_cmd_t& r) { return c.SetSysTime(r); }));
  }
  rows.push_back(RecordRow<pc_link_set_sys_timezone_cmd_t>(
      "SetSysTimeZone", 61, 64, true, Text("Europe/Berlin", 64),
      [](pc_link_set_sys_timezone_cmd_t& r) { Copy(r.timezone_name, "Europe/Berlin"); },
      [](H& c, const pc_link_set_sys_timezone_cmd_t& r) { return c.SetSysTimeZone(r); }));
  rows.push_back(EmptyRow("RecoveryKov", 62, true, &H::RecoveryKov));
  rows.push_back(EmptyRow("RebootKov", 63, true, &H::RebootKov));
  rows.push_back(EmptyRow("GetKovDevAllStatus", 64, true, &H::GetKovDevAllStatus));

  // Firmware installation and file transfer.
  rows.push_back(EmptyRow("OpenOtaEnableUdisk", 67, true, &H::OpenOtaEnableUdisk));
  {
    // Byte 0 stays zero because op is 0, and the name begins at offset 1.
    Bytes expected = Zeros(129);
    PutText(expected, 1, "software_model.swu");
    rows.push_back(RecordRow<pc_link_ota_op_cmd_t>(
        "SendOtaCmd", 68, 129, true, expected,
        [](pc_link_ota_op_cmd_t& r) {
          r.op = 0;
          Copy(r.package_name, "software_model.swu");
        },
        [](H& c, const pc_link_ota_op_cmd_t& r) { return c.SendOtaCmd(r); }));
  }
  rows.push_back(EmptyRow("GetOtaStatus", 69, true, &H::GetOtaStatus));
  // A value of 0 still makes a one-byte payload; the row would fail if the wrapper sent an empty
  // command.
  rows.push_back(ByteRow<pc_link_ota_finish_sure_cmd_t>("UploadOtaFinish", 70, 0, &H::UploadOtaFinish));
  {
    // 200 file bytes behind the 12-byte header: 212 bytes in two pieces, never encrypted.
    WrapperRow row;
    row.method = "SendFileToDev";
    row.cmd = 71;
    row.bytes = 212;
    row.encrypted_once_keyed = false;
    row.payload = FilePayload(200);
    // The lambda captures its own copy of the bytes, so the pointer it passes on does not depend
    // on row or buffer here. The 200 counts the file bytes without the header, while the row's
    // size of 212 includes it.
    const Bytes buffer = row.payload;
    row.send = [buffer](H& c) {
      return c.SendFileToDev(reinterpret_cast<const pc_link_file_trans_cmd_t*>(buffer.data()), 200);
    };
    rows.push_back(row);
  }

  // Companion camera.
  rows.push_back(ByteRow<pc_link_puc_zoom_control_cmd_t>("SetPucZoom", 73, 1, &H::SetPucZoom));
  rows.push_back(ByteRow<pc_link_puc_control_position_reset_cmd_t>("SetPucPosReset", 74, 1, &H::SetPucPosReset));
  rows.push_back(ByteRow<pc_link_puc_control_direction_cmd_t>("SetPucDirection", 75, 3, &H::SetPucDirection));
  rows.push_back(ByteRow<pc_link_puc_set_mode_cmd_t>("SetPucMode", 76, 4, &H::SetPucMode));
  rows.push_back(ByteRow<pc_link_puc_set_sound_source_cmd_t>("SetPucSoundSource", 77, 1, &H::SetPucSoundSource));
  rows.push_back(ByteRow<pc_link_puc_set_stable_switch_cmd_t>("SetPucStableSwitch", 78, 0, &H::SetPucStableSwitch));
  rows.push_back(ByteRow<pc_link_puc_set_track_area_cmd_t>("SetPucTrackArea", 79, 5, &H::SetPucTrackArea));

  // Base information.
  rows.push_back(EmptyRow("GetSystemBaseInfo", 144, true, &H::GetSystemBaseInfo));
  rows.push_back(EmptyRow("GetWifiBaseInfo", 145, true, &H::GetWifiBaseInfo));
  return rows;
}

}  // namespace

const std::vector<WrapperRow>& AllWrapperRows() {
  // Built on the first call, which comes while the test suites register, before main. The local
  // static avoids depending on the order in which files initialise, and later calls return the
  // same list, so references to its rows stay valid.
  static const std::vector<WrapperRow> rows = BuildRows();
  return rows;
}

const char* AuthUserId() { return kUserId; }
const char* AuthBindKey() { return kBindKey; }

// The link key is the first 16 bytes of the 64-byte bind key, copied as they are, so changing the
// start of kBindKey changes this key as well.
std::array<uint8_t, 16> AuthLinkKey() {
  std::array<uint8_t, 16> key{};
  std::memcpy(key.data(), kBindKey, key.size());
  return key;
}

// Builds a fresh record on every call and returns the wrapper's own result, which the caller has
// to check.
bool SendAuth(KOV::HidMavlinkController& controller) { return controller.DevAuthCmd(AuthRecord()); }

}  // namespace wrappers
