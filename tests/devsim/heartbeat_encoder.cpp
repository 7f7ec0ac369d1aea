/*
 * Turns a HeartbeatRecord into the bytes of a heartbeat answer and lets callers set its fields by
 * name. encodeHeartbeat places each field at a fixed offset, low byte first for wider values, and
 * masks the narrow ones; record equality is defined through that encoding. Named access goes
 * through one table of numeric setters, with the text overload handling the two fields that may
 * arrive as characters and parsing the rest as numbers.
 */
#include "heartbeat_encoder.h"

#include <cstring>
#include <functional>
#include <map>

namespace kovsim {
namespace {

// Low byte first: 0x1234 at offset 6 puts 0x34 in byte 6 and 0x12 in byte 7.
void putU16(Report& r, size_t at, uint16_t v) {
  r[at] = static_cast<uint8_t>(v & 0xFF);
  r[at + 1] = static_cast<uint8_t>(v >> 8);
}

void putU32(Report& r, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) r[at + i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

using Setter = std::function<void(HeartbeatRecord&, long long)>;

// Stringizing the member name keeps the table key and the field in step. The cast narrows to the
// field's own type without a range check, so 300 stored in an 8-bit field becomes 44.
#define KOVSIM_FIELD(name) {#name, [](HeartbeatRecord& r, long long v) { r.name = static_cast<decltype(r.name)>(v); }}

// Built on the first call and shared afterwards, so iterators from separate calls belong to the
// same map and can be compared.
const std::map<std::string, Setter>& setters() {
  static const std::map<std::string, Setter> table = {
      KOVSIM_FIELD(audio_voice_db),        KOVSIM_FIELD(dev_bind_status),
      KOVSIM_FIELD(puc_status),            KOVSIM_FIELD(upload_meeting_id),
      KOVSIM_FIELD(upload_meeting_status), KOVSIM_FIELD(meet_status),
      KOVSIM_FIELD(meet_long),             KOVSIM_FIELD(meet_mode),
      KOVSIM_FIELD(meet_type),             KOVSIM_FIELD(puc_track_area_support),
      KOVSIM_FIELD(battery_level),         KOVSIM_FIELD(ota_upgrade_status),
      KOVSIM_FIELD(ota_error_code),        KOVSIM_FIELD(ota_upgrade_percent),
      KOVSIM_FIELD(wifi_dev_rssi),         KOVSIM_FIELD(wifi_dev_encry_mode),
      KOVSIM_FIELD(wifi_dev_status),       KOVSIM_FIELD(wifi_dev_switch),
      KOVSIM_FIELD(audio_speaker_volume),  KOVSIM_FIELD(audio_mic_volume),
      KOVSIM_FIELD(audio_eq_mode),         KOVSIM_FIELD(audio_mic_mode),
      KOVSIM_FIELD(audio_source_mic_mute), KOVSIM_FIELD(audio_source_speaker_mute),
      KOVSIM_FIELD(audio_uac_input),       KOVSIM_FIELD(time_NTP_sync_flag),
      KOVSIM_FIELD(time_show_mode_flag),   KOVSIM_FIELD(user_improv_plan),
      KOVSIM_FIELD(puc_mode),              KOVSIM_FIELD(puc_privacy_enable),
      KOVSIM_FIELD(puc_exy_privacy_enable), KOVSIM_FIELD(puc_zoom_val),
      KOVSIM_FIELD(dev_passwd_status),     KOVSIM_FIELD(audio_denoise),
      KOVSIM_FIELD(audio_reserved),        KOVSIM_FIELD(now_wifi_set_ui),
      KOVSIM_FIELD(storage_total_space),   KOVSIM_FIELD(storage_used_space),
      KOVSIM_FIELD(system_setting_crc),    KOVSIM_FIELD(wifi_setting_crc),
      KOVSIM_FIELD(meet_switch),           KOVSIM_FIELD(cascade_status),
      KOVSIM_FIELD(puc_sound_source),      KOVSIM_FIELD(puc_stable_switch),
      KOVSIM_FIELD(puc_track_area),
  };
  return table;
}

#undef KOVSIM_FIELD

}  // namespace

// Compares what the host would receive, so bits that the encoder masks away do not count:
// meet_status 0x11 equals 0x01. The device model relies on this to decide whether a state change
// is worth a notification.
bool HeartbeatRecord::operator==(const HeartbeatRecord& o) const {
  return encodeHeartbeat(*this) == encodeHeartbeat(o) && puc_privacy_enable == o.puc_privacy_enable;
}

Report encodeHeartbeat(const HeartbeatRecord& h) {
  // Zeroed first, so bytes that no field covers have a fixed value and equal records encode
  // equally.
  Report r{};
  r[0] = kReportId;
  r[1] = kHeartbeatAnswer;
  r[2] = 56;
  r[3] = h.audio_voice_db;
  r[4] = h.dev_bind_status;
  r[5] = h.puc_status;
  putU16(r, 6, h.upload_meeting_id);
  r[8] = h.upload_meeting_status;
  r[9] = h.meet_status & 0x0F;
  putU32(r, 10, h.meet_long);
  r[14] = h.meet_mode;
  r[15] = h.meet_type;
  r[16] = h.puc_track_area_support & 0x01;
  r[17] = h.battery_level;
  r[18] = h.ota_upgrade_status;
  r[19] = h.ota_error_code;
  r[20] = h.ota_upgrade_percent;
  r[21] = h.wifi_dev_rssi;
  r[22] = h.wifi_dev_encry_mode;
  r[23] = h.wifi_dev_status;
  r[24] = h.wifi_dev_switch;
  r[25] = h.audio_speaker_volume;
  r[26] = h.audio_mic_volume;
  r[27] = h.audio_eq_mode & 0x0F;
  r[28] = h.audio_mic_mode & 0x0F;
  r[29] = h.audio_source_mic_mute;
  r[30] = h.audio_source_speaker_mute & 0x01;
  r[31] = h.audio_uac_input & 0x01;
  r[32] = h.time_NTP_sync_flag;
  r[33] = h.time_show_mode_flag;
  r[34] = h.user_improv_plan;
  r[35] = h.puc_mode;
  r[36] = h.puc_privacy_enable;
  r[37] = h.puc_exy_privacy_enable;
  putU16(r, 38, h.puc_zoom_val);
  // Exactly seven bytes, 40 to 46, with no terminator; byte 47 already belongs to the next field.
  std::memcpy(&r[40], h.puc_dev_uuid.data(), 7);
  r[47] = h.dev_passwd_status;
  // Two fields share the byte: denoise in the top two bits, reserved in the lower six. Denoise 2
  // with reserved 5 gives 0x80 | 0x05 = 0x85.
  r[48] = static_cast<uint8_t>(((h.audio_denoise & 0x03) << 6) | (h.audio_reserved & 0x3F));
  r[49] = h.now_wifi_set_ui;
  putU32(r, 50, h.storage_total_space);
  putU32(r, 54, h.storage_used_space);
  r[58] = h.system_setting_crc;
  r[59] = h.wifi_setting_crc;
  // Five fields packed from bit 0 upwards with widths 1, 2, 1, 1 and 3. Switch 1, cascade 2, sound
  // source 1, stable 0 and track area 3 give 1 + 4 + 8 + 0 + 96 = 0x6D. Each mask keeps an
  // oversized value from spilling into its neighbour.
  r[60] = static_cast<uint8_t>((h.meet_switch & 0x01) | ((h.cascade_status & 0x03) << 1) |
                               ((h.puc_sound_source & 0x01) << 3) | ((h.puc_stable_switch & 0x01) << 4) |
                               ((h.puc_track_area & 0x07) << 5));
  return r;
}

bool setHeartbeatField(HeartbeatRecord& record, const std::string& name, long long value) {
  auto it = setters().find(name);
  if (it == setters().end()) return false;
  it->second(record, value);
  return true;
}

bool setHeartbeatField(HeartbeatRecord& record, const std::string& name, const std::string& text) {
  if (name == "puc_dev_uuid") {
    // Cleared first so that a shorter text leaves no bytes of the previous value; text beyond
    // seven bytes is cut off.
    record.puc_dev_uuid.fill(0);
    std::memcpy(record.puc_dev_uuid.data(), text.data(), std::min<size_t>(7, text.size()));
    return true;
  }
  // A single character is stored as its code, so "E" becomes 0x45; the longer text "69" reaches
  // the same value through the number parser below.
  if (name == "puc_exy_privacy_enable" && text.size() == 1) {
    record.puc_exy_privacy_enable = static_cast<uint8_t>(text[0]);
    return true;
  }
  try {
    size_t used = 0;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is octal 8. The length check then refuses
    // trailing text such as "12abc".
    long long v = std::stoll(text, &used, 0);
    if (used != text.size()) return false;
    return setHeartbeatField(record, name, v);
  } catch (...) {
    return false;
  }
}

std::vector<std::string> heartbeatFieldNames() {
  std::vector<std::string> names;
  for (const auto& entry : setters()) names.push_back(entry.first);
  // Added by hand because it has no numeric setter; the names before it come out in the map's
  // sorted order.
  names.push_back("puc_dev_uuid");
  return names;
}

}  // namespace kovsim
