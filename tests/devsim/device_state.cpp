/*
 * Builds preset device states, grades firmware version strings and exposes a state to JSON by
 * field name. The presets build on each other: base() feeds factory() and bound(), and golden()
 * starts from bound(). Access by name goes through the table in fields(), which pairs a setter
 * with a getter; applyStateJson() sends each key to setStateField(), and stateToJson() walks the
 * same table with secrets masked. Nothing here locks, so a state shared between threads has to be
 * guarded by its owner.
 */
#include "device_state.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <stdexcept>

namespace kovsim {

namespace {

std::vector<WifiNetwork> defaultNetworks() {
  WifiNetwork home;
  home.ssid = "HomeNet";
  home.password = "homenet-pass";
  home.security = 2;
  home.rssi = 3;
  home.mac = "AA:BB:CC:DD:EE:FF";
  home.ip = "192.168.1.20";
  home.remembered = true;
  WifiNetwork office;
  office.ssid = "Office";
  office.password = "office-pass";
  office.security = 3;
  office.rssi = 2;
  office.mac = "11:22:33:44:55:66";
  office.ip = "10.0.0.7";
  // The open network: security is 0 and no password is set. Like the office entry, it leaves
  // remembered at the struct's default.
  WifiNetwork guest;
  guest.ssid = "Guest";
  guest.security = 0;
  guest.rssi = 1;
  guest.mac = "66:55:44:33:22:11";
  guest.ip = "172.16.0.9";
  return {home, office, guest};
}

DeviceState base() {
  DeviceState s;
  s.dev_token = "dt-1";
  s.unbind_token = "ut-1";
  s.networks = defaultNetworks();
  return s;
}

}  // namespace

// Starts from base(), so the tokens and the three networks remain. Only the locale texts, the
// improvement plan flag and the remembered marks are cleared.
DeviceState DeviceState::factory() {
  DeviceState s = base();
  s.language_code.clear();
  s.country_name.clear();
  s.timezone_name.clear();
  s.user_improv_plan = 0;
  for (auto& n : s.networks) n.remembered = false;
  return s;
}

DeviceState DeviceState::bound(const std::string& userId, const std::string& bindKey) {
  DeviceState s = base();
  s.bind_flag = 1;
  // Cut to 16 characters to fit the 16-byte user id that Binding stores.
  s.bind_user_id = userId.substr(0, 16);
  s.setBindKey(bindKey);
  return s;
}

DeviceState DeviceState::golden() {
  // The key is longer than 16 characters on purpose of coverage: Binding::bindKey16() would use
  // only "0123456789abcdef" of it, while the full text stays stored.
  DeviceState s = bound("42", "0123456789abcdefXYZ");
  s.puc_status = 1;
  s.puc_mode = 1;
  s.puc_zoom_val = 100;
  s.puc_dev_uuid = "ABC1234";
  s.wifi_ssid = "HomeNet";
  s.wifi_mac = "AA:BB:CC:DD:EE:FF";
  s.wifi_ip = "192.168.1.20";
  s.wifi_dev_rssi = 3;
  s.wifi_dev_encry_mode = 2;
  s.wifi_dev_status = 2;
  s.wifi_dev_switch = 1;
  s.audio_source_speaker_mute = 1;
  s.audio_source_mic_mute = 0;
  s.audio_speaker_volume = 50;
  s.audio_mic_volume = 60;
  s.audio_voice_db = 40;
  s.audio_eq_mode = 2;
  s.audio_mic_mode = 3;
  s.audio_uac_input = 1;
  s.audio_reserved = 1;
  s.audio_denoise = 2;
  s.meet_status = 1;
  s.meet_mode = 0;
  s.meet_long = 60;
  s.meet_switch = 1;
  s.meet_type = 0;
  s.battery_level = 80;
  s.upload_meeting_id = 0x1234;
  s.upload_meeting_status = 0;
  s.storage_total_space = 30720;
  s.storage_used_space = 10240;
  s.time_NTP_sync_flag = 1;
  s.time_show_mode_flag = 0;
  s.language_code = "EN";
  s.country_name = "Germany";
  s.timezone_name = "Europe/Berlin";
  s.user_improv_plan = 1;
  s.puc_track_area_support = 1;
  // Stored as the character's code, so the JSON getter reports the number 69. Setting the field
  // with the text "E" gives the same value, through the one-character case in numberOf().
  s.puc_exy_privacy_enable = 'E';
  s.cascade_status = 2;
  s.puc_sound_source = 1;
  s.puc_stable_switch = 0;
  s.puc_track_area = 3;
  s.system_setting_crc = 0x93;
  s.wifi_setting_crc = 0x11;
  return s;
}

// The "default" and "factory" presets ignore userId and bindKey. "golden" replaces its own values
// only with non-empty arguments, whereas "bound" takes both as given, so empty arguments there
// produce a bound state with an empty user and key. The names are case-sensitive, and an unlisted
// one throws.
DeviceState DeviceState::preset(const std::string& name, const std::string& userId, const std::string& bindKey) {
  if (name == "default") return base();
  if (name == "factory") return factory();
  if (name == "golden") {
    DeviceState s = golden();
    if (!userId.empty()) s.bind_user_id = userId.substr(0, 16);
    if (!bindKey.empty()) s.setBindKey(bindKey);
    return s;
  }
  if (name == "bound") return bound(userId, bindKey);
  throw std::runtime_error("unknown preset \"" + name + "\" (default, factory, golden, bound)");
}

std::vector<ScanEntry> DeviceState::visibleNetworks() const {
  // An explicit scan list replaces the configured networks entirely; the two are never merged.
  // Emptying scan_list therefore brings the configured networks back rather than simulating a scan
  // that finds nothing.
  if (!scan_list.empty()) return scan_list;
  std::vector<ScanEntry> out;
  for (const auto& n : networks) out.push_back({n.ssid, n.rssi, n.security, static_cast<uint8_t>(n.remembered ? 1 : 0)});
  return out;
}

// Returns the first entry with this exact ssid, so a later duplicate can't be reached. The pointer
// refers into the networks vector: don't keep it across anything that adds, removes or replaces
// entries. A null result means there is no match.
WifiNetwork* DeviceState::network(const std::string& ssid) {
  for (auto& n : networks) {
    if (n.ssid == ssid) return &n;
  }
  return nullptr;
}

void DeviceState::setBindKey(const std::string& key) {
  // Clearing first matters when a shorter key follows a longer one; otherwise the old tail would
  // stay behind the new text. Keys longer than the array are cut.
  bind_key.fill(0);
  std::memcpy(bind_key.data(), key.data(), std::min<size_t>(bind_key.size(), key.size()));
}

std::string DeviceState::bindKeyText() const {
  const auto* p = reinterpret_cast<const char*>(bind_key.data());
  // A key that fills the whole array has no terminating zero, so the length is bounded by the
  // array size. A key containing a zero byte reads back only up to that byte.
  return std::string(p, strnlen(p, bind_key.size()));
}

namespace {

bool parseVersion(const std::string& text, std::array<long, 4>* out) {
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    // Requiring a digit here rejects the leading spaces and signs that std::stol would otherwise
    // accept, and also catches an empty part such as in "0..1.2".
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    size_t used = 0;
    (*out)[i] = std::stol(text.substr(pos), &used);
    pos += used;
    if (i < 3) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
  }
  return pos == text.size();
}

}  // namespace

// Returns 2 or 1 for a recognised generation and 0 for a version that is too old or not
// understood. Everything starting with "EKOV" counts as 2 without its number being parsed.
int firmwareGeneration(const std::string& v) {
  if (v.rfind("EKOV", 0) == 0) return 2;
  if (v.empty() || v.rfind("KOV_", 0) != 0) return 0;
  std::string rest = v.substr(4);
  std::array<long, 4> n{};
  if (rest.size() > 3 && std::isalpha(static_cast<unsigned char>(rest[0])) &&
      std::isalpha(static_cast<unsigned char>(rest[1])) && rest[2] == '_') {
    return parseVersion(rest.substr(3), &n) ? 2 : 0;
  }
  if (!parseVersion(rest, &n)) return 0;
  if (n < std::array<long, 4>{0, 3, 15, 6}) return 0;
  if (n < std::array<long, 4>{0, 3, 19, 6}) return 1;
  return 2;
}

// ---- field table ------------------------------------------------------------------------------

namespace {

// Turns a JSON boolean, integer or text into a number. Floating-point values are refused, even
// whole ones such as 1.0, as are null, lists and objects. The field name is used only in the error
// text.
long long numberOf(const std::string& name, const nlohmann::json& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer() || v.is_number_unsigned()) return v.get<long long>();
  if (v.is_string()) {
    const std::string text = v.get<std::string>();
    // A single non-digit character stands for its code, so "E" gives 69, while "5" falls through
    // to the parser and gives 5.
    if (text.size() == 1 && !std::isdigit(static_cast<unsigned char>(text[0]))) return static_cast<unsigned char>(text[0]);
    try {
      size_t used = 0;
      // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Comparing used with
      // the length rejects trailing text such as "12ab". Parse and range exceptions are swallowed
      // so that they end in the same error below.
      const long long n = std::stoll(text, &used, 0);
      if (used == text.size()) return n;
    } catch (const std::exception&) {
    }
  }
  throw std::runtime_error("field " + name + " takes a number");
}

std::string textOf(const std::string& name, const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Integers are accepted so that numeric identifiers can be given without quotes: 42 becomes
  // "42". Booleans and floating-point values are refused.
  if (v.is_number_integer() || v.is_number_unsigned()) return std::to_string(v.get<long long>());
  throw std::runtime_error("field " + name + " takes a text");
}

// One table entry: how to write a state member from JSON and how to read it back. The setter also
// receives the field name, for its error messages.
struct Field {
  std::function<void(DeviceState&, const std::string&, const nlohmann::json&)> set;
  std::function<nlohmann::json(const DeviceState&)> get;
};

// The member's name doubles as its JSON key, so renaming a member changes the external name too.
// The value is narrowed to the member's own type without a range check: 300 written to an 8-bit
// unsigned member is stored as 44.
#define KOVSIM_NUM(f)                                                                                          \
  {                                                                                                            \
    #f, Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) {                              \
                s.f = static_cast<decltype(s.f)>(numberOf(n, v));                                              \
              },                                                                                               \
              [](const DeviceState& s) { return nlohmann::json(static_cast<long long>(s.f)); }}                 \
  }
#define KOVSIM_TEXT(f)                                                                                          \
  {                                                                                                             \
    #f, Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) { s.f = textOf(n, v); },        \
              [](const DeviceState& s) { return nlohmann::json(s.f); }}                                         \
  }
// Writable like a text field, but reading reveals only whether a value is set: "***" when it is,
// empty when not.
#define KOVSIM_SECRET(f)                                                                                        \
  {                                                                                                             \
    #f, Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) { s.f = textOf(n, v); },        \
              [](const DeviceState& s) { return nlohmann::json(s.f.empty() ? "" : "***"); }}                    \
  }
// Every nonzero number becomes true. Texts go through numberOf() as well, so "0" is false but the
// word "false" throws.
#define KOVSIM_BOOL(f)                                                                                          \
  {                                                                                                             \
    #f, Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) { s.f = numberOf(n, v) != 0; }, \
              [](const DeviceState& s) { return nlohmann::json(s.f); }}                                         \
  }

nlohmann::json networkJson(const WifiNetwork& n) {
  return {{"ssid", n.ssid}, {"password", n.password.empty() ? "" : "***"}, {"security", n.security}, {"rssi", n.rssi},
          {"mac", n.mac},   {"ip", n.ip},                                   {"remembered", n.remembered}};
}

// Missing keys get defaults, so {"ssid": "Lab"} yields security 2, rssi 3, an empty password and a
// network that is not remembered. A key of the wrong type throws a JSON exception, which
// setStateField() turns into its own error.
WifiNetwork networkFrom(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("a network is an object");
  WifiNetwork n;
  n.ssid = j.value("ssid", std::string());
  n.password = j.value("password", std::string());
  n.security = static_cast<uint8_t>(j.value("security", 2));
  n.rssi = static_cast<uint8_t>(j.value("rssi", 3));
  n.mac = j.value("mac", std::string());
  n.ip = j.value("ip", std::string());
  n.remembered = j.value("remembered", false);
  return n;
}

const std::map<std::string, Field>& fields() {
  // Built once, on the first call, and shared by all lookups afterwards. The map keeps names
  // sorted, which fixes the order of stateFieldNames().
  static const std::map<std::string, Field> table = {
      KOVSIM_TEXT(dev_sn),
      KOVSIM_TEXT(firmware_version),
      KOVSIM_TEXT(min_client_version),
      KOVSIM_NUM(audio_model_type),
      KOVSIM_TEXT(model_version),
      KOVSIM_TEXT(device_model),
      KOVSIM_TEXT(soc_id),
      KOVSIM_NUM(bind_flag),
      {"dev_bind_status", Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) {
                                  // A second name for bind_flag. When one JSON object carries
                                  // both, this one wins, because keys are applied in sorted order.
                                  s.bind_flag = static_cast<uint8_t>(numberOf(n, v));
                                },
                                [](const DeviceState& s) { return nlohmann::json(s.bind_flag); }}},
      KOVSIM_TEXT(bind_user_id),
      {"bind_key", Field{[](DeviceState& s, const std::string& n, const nlohmann::json& v) { s.setBindKey(textOf(n, v)); },
                         [](const DeviceState& s) { return nlohmann::json(s.bindKeyText().empty() ? "" : "***"); }}},
      KOVSIM_SECRET(dev_token),
      KOVSIM_TEXT(dev_url),
      KOVSIM_SECRET(unbind_token),
      KOVSIM_NUM(delete_file),
      KOVSIM_NUM(passwd_flag),
      KOVSIM_NUM(init_flag),
      KOVSIM_NUM(dev_passwd_status),
      KOVSIM_BOOL(deleting_data),
      KOVSIM_TEXT(language_code),
      KOVSIM_TEXT(country_name),
      KOVSIM_TEXT(timezone_name),
      KOVSIM_NUM(time_show_mode_flag),
      KOVSIM_NUM(time_NTP_sync_flag),
      KOVSIM_NUM(user_improv_plan),
      KOVSIM_NUM(audio_speaker_volume),
      KOVSIM_NUM(audio_mic_volume),
      KOVSIM_NUM(audio_voice_db),
      KOVSIM_NUM(audio_eq_mode),
      KOVSIM_NUM(audio_mic_mode),
      KOVSIM_NUM(audio_source_speaker_mute),
      KOVSIM_NUM(audio_source_mic_mute),
      KOVSIM_NUM(audio_uac_input),
      KOVSIM_NUM(audio_reserved),
      KOVSIM_NUM(audio_denoise),
      KOVSIM_NUM(meet_status),
      KOVSIM_NUM(meet_mode),
      KOVSIM_NUM(meet_type),
      KOVSIM_NUM(meet_switch),
      KOVSIM_NUM(meet_long),
      KOVSIM_NUM(upload_meeting_id),
      KOVSIM_NUM(upload_meeting_status),
      KOVSIM_TEXT(upload_url),
      KOVSIM_NUM(battery_level),
      KOVSIM_NUM(storage_total_space),
      KOVSIM_NUM(storage_used_space),
      KOVSIM_NUM(wifi_dev_switch),
      KOVSIM_NUM(wifi_dev_status),
      KOVSIM_NUM(wifi_dev_rssi),
      KOVSIM_NUM(wifi_dev_encry_mode),
      KOVSIM_TEXT(wifi_ssid),
      KOVSIM_TEXT(wifi_mac),
      KOVSIM_TEXT(wifi_ip),
      KOVSIM_NUM(wifi_auto_connect),
      KOVSIM_NUM(now_wifi_set_ui),
      KOVSIM_NUM(wifi_setting_crc),
      KOVSIM_NUM(system_setting_crc),
      KOVSIM_NUM(puc_status),
      KOVSIM_NUM(puc_mode),
      KOVSIM_NUM(puc_zoom_val),
      KOVSIM_TEXT(puc_dev_uuid),
      KOVSIM_NUM(puc_privacy_enable),
      KOVSIM_NUM(puc_exy_privacy_enable),
      KOVSIM_NUM(cascade_status),
      KOVSIM_NUM(puc_sound_source),
      KOVSIM_NUM(puc_stable_switch),
      KOVSIM_NUM(puc_track_area),
      KOVSIM_NUM(puc_track_area_support),
      KOVSIM_NUM(ota_upgrade_status),
      KOVSIM_NUM(ota_error_code),
      KOVSIM_NUM(ota_upgrade_percent),
      KOVSIM_BOOL(usb_mode),
      {"networks", Field{[](DeviceState& s, const std::string&, const nlohmann::json& v) {
                           if (!v.is_array()) throw std::runtime_error("networks is a list");
                           // Cleared only after the list check, so a value that is not a list
                           // leaves the old networks in place. A valid list replaces them rather
                           // than adding to them.
                           s.networks.clear();
                           for (const auto& n : v) s.networks.push_back(networkFrom(n));
                         },
                         [](const DeviceState& s) {
                           // Starting from an explicit array makes an empty list come out as []
                           // instead of null.
                           nlohmann::json out = nlohmann::json::array();
                           for (const auto& n : s.networks) out.push_back(networkJson(n));
                           return out;
                         }}},
      {"scan_list", Field{[](DeviceState& s, const std::string&, const nlohmann::json& v) {
                            if (!v.is_array()) throw std::runtime_error("scan_list is a list");
                            s.scan_list.clear();
                            for (const auto& e : v) {
                              ScanEntry entry;
                              // Missing numbers default to 0 here, unlike in networkFrom(), where
                              // security and rssi have nonzero defaults.
                              entry.ssid = e.value("ssid", std::string());
                              entry.rssi = static_cast<uint8_t>(e.value("rssi", 0));
                              entry.security = static_cast<uint8_t>(e.value("security", 0));
                              entry.pwd_record = static_cast<uint8_t>(e.value("pwd_record", 0));
                              s.scan_list.push_back(entry);
                            }
                          },
                          [](const DeviceState& s) {
                            nlohmann::json out = nlohmann::json::array();
                            for (const auto& e : s.scan_list) {
                              out.push_back({{"ssid", e.ssid}, {"rssi", e.rssi}, {"security", e.security}, {"pwd_record", e.pwd_record}});
                            }
                            return out;
                          }}},
      {"meeting", Field{[](DeviceState& s, const std::string&, const nlohmann::json& v) {
                          if (!v.is_object()) throw std::runtime_error("meeting is an object");
                          // Merges instead of replacing: each absent key keeps its current value,
                          // so {"language": "EN"} changes the language alone.
                          MeetingInfo& m = s.meeting;
                          m.device_id = v.value("device_id", m.device_id);
                          if (v.contains("start_time")) m.start_time = v.at("start_time").get<uint64_t>();
                          m.meeting_type = static_cast<uint8_t>(v.value("meeting_type", static_cast<int>(m.meeting_type)));
                          m.language = v.value("language", m.language);
                          m.local_meeting_id = v.value("local_meeting_id", m.local_meeting_id);
                          m.timezone = v.value("timezone", m.timezone);
                        },
                        [](const DeviceState& s) {
                          const MeetingInfo& m = s.meeting;
                          return nlohmann::json{{"device_id", m.device_id},       {"start_time", m.start_time},
                                                {"meeting_type", m.meeting_type}, {"language", m.language},
                                                {"local_meeting_id", m.local_meeting_id}, {"timezone", m.timezone}};
                        }}},
  };
  return table;
}

#undef KOVSIM_NUM
#undef KOVSIM_TEXT
#undef KOVSIM_SECRET
#undef KOVSIM_BOOL

}  // namespace

void setStateField(DeviceState& state, const std::string& name, const nlohmann::json& value) {
  auto it = fields().find(name);
  if (it == fields().end()) throw std::runtime_error("unknown state field: " + name);
  try {
    it->second.set(state, name, value);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("field " + name + ": " + e.what());
  }
}

void applyStateJson(DeviceState& state, const nlohmann::json& object) {
  // Checked up front because the loop below needs key and value pairs. Fields are then applied one
  // at a time, so when one throws, those before it in key order stay changed.
  if (!object.is_object()) throw std::runtime_error("state is an object");
  for (const auto& [name, value] : object.items()) setStateField(state, name, value);
}

nlohmann::json stateToJson(const DeviceState& state) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, field] : fields()) out[name] = field.get(state);
  // The clock is outside the field table: it appears in this output as a six-number list, but
  // setStateField() rejects the name "clock". Together with the masked secrets, this means the
  // output is a report and can't be fed back to applyStateJson() unchanged.
  out["clock"] = {state.clock.year, state.clock.month, state.clock.day, state.clock.hour, state.clock.minute, state.clock.second};
  return out;
}

std::vector<std::string> stateFieldNames() {
  std::vector<std::string> names;
  for (const auto& entry : fields()) names.push_back(entry.first);
  return names;
}

}  // namespace kovsim
