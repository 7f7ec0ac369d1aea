/*
 * Turns a scenario in JSON into device settings and sets up the simulator from them. load() reads
 * the file, fromJson() parses the simulation-wide "devsim" settings and passes the entries of
 * "devices" to parseDevice() along with the root, and apply() plugs the results into the shared
 * Simulator instance. Parsing leaves the simulator untouched, so a parse error shows before a
 * device is plugged. A device runs either with the full device model or with the link alone, and
 * the two read their settings by different routes.
 */
#include "scenario.h"

#include "simulator.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kovsim {

// One wide character per byte, with no UTF-8 decoding: a two-byte letter becomes two characters.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Keeps the length: each character outside 32 to 126 becomes one question mark.
std::string narrowText(const std::wstring& s) {
  std::string out;
  for (wchar_t c : s) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '?';
  return out;
}

DisconnectText parseDisconnectText(const std::string& text) {
  if (text == "mac") return DisconnectText::Mac();
  if (text == "hidraw") return DisconnectText::Hidraw();
  return DisconnectText::Custom(widen(text));
}

namespace {

// JSON has no hex literals, so strings are accepted too. Base 0 reads the prefix: "0x10" is 16,
// "010" is 8 and "10" is 10. Text that does not start with a number throws std::invalid_argument,
// which fromJson() reports as a bad number.
uint64_t number(const nlohmann::json& j) {
  if (j.is_string()) return std::stoull(j.get<std::string>(), nullptr, 0);
  return j.get<uint64_t>();
}

// Separators are skipped, so "01:ab 2C" gives three bytes. The zero of a "0x" prefix counts as a
// digit, so "0x01" has three digits and throws.
std::vector<uint8_t> hex(const std::string& text) {
  std::vector<uint8_t> out;
  std::string digits;
  for (char c : text) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  if (digits.size() % 2) throw std::runtime_error("odd number of hex digits in \"" + text + "\"");
  for (size_t i = 0; i < digits.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  return out;
}

// An absent key leaves the target as it was, which is how defaults survive. A present key must
// convert: null, or a string where a number is wanted, throws a JSON exception.
template <typename T>
void take(const nlohmann::json& j, const char* key, T& out) {
  if (j.contains(key)) out = j.at(key).get<T>();
}

HeartbeatPush parsePush(const std::string& s) {
  if (s == "auto") return HeartbeatPush::Auto;
  if (s == "always") return HeartbeatPush::Always;
  if (s == "never") return HeartbeatPush::Never;
  throw std::runtime_error("heartbeatPush must be auto, always or never");
}

void parseLink(const nlohmann::json& j, LinkOptions& o) {
  take(j, "paceToHostUs", o.paceToHostUs);
  take(j, "paceFromHostUs", o.paceFromHostUs);
  take(j, "latencyToHostMs", o.latencyToHostMs);
  take(j, "latencyFromHostMs", o.latencyFromHostMs);
  take(j, "resendRequestIntervalMs", o.report.resendRequestIntervalMs);
  take(j, "resendRequestMaxRetries", o.report.resendRequestMaxRetries);
  take(j, "idleSync", o.report.idleSync);
  take(j, "idleSyncMs", o.report.idleSyncMs);
  take(j, "answerResets", o.report.answerResets);
  take(j, "resetAnswerDelayMs", o.report.resetAnswerDelayMs);
  take(j, "keepNumberingOnReset", o.report.keepNumberingOnReset);
  take(j, "answerResendRequests", o.report.answerResendRequests);
  take(j, "poolCapacity", o.report.poolCapacity);
  take(j, "deviceResetRetryMs", o.report.deviceResetRetryMs);
  take(j, "truncateZeros", o.truncateZeros);
  take(j, "packFrames", o.packFrames);
  if (j.contains("k16")) {
    const auto bytes = hex(j.at("k16").get<std::string>());
    if (bytes.size() != 16) throw std::runtime_error("k16 must be 16 bytes of hex");
    AesKey key{};
    std::copy(bytes.begin(), bytes.end(), key.begin());
    o.k16 = key;
  }
  if (j.contains("authToken")) o.authToken = static_cast<uint32_t>(number(j.at("authToken")));
  take(j, "strictTokens", o.strictTokens);
  if (j.contains("fillByte")) o.fillByte = static_cast<uint8_t>(number(j.at("fillByte")));
  take(j, "keepKeyOnReset", o.keepKeyOnReset);
  take(j, "wrongTokenOnReplies", o.wrongTokenOnReplies);
  take(j, "reply19FlagBitsZero", o.reply19FlagBitsZero);
  if (j.contains("silentCommands")) {
    for (const auto& c : j.at("silentCommands")) o.silentCommands.insert(c.get<int>());
  }
  if (j.contains("replyDelayMs")) {
    // JSON object keys are strings, so the command number is parsed from text: {"19": 200} stores
    // 200 ms for command 19.
    for (const auto& [cmd, ms] : j.at("replyDelayMs").items()) o.replyDelayMs[std::stoi(cmd)] = ms.get<int>();
  }
  if (j.contains("heartbeatPush")) o.push = parsePush(j.at("heartbeatPush").get<std::string>());
  take(j, "heartbeatPeriodMs", o.heartbeatPeriodMs);
  take(j, "pausePushes", o.pausePushes);
  take(j, "answerHeartbeats", o.answerHeartbeats);
  take(j, "streamOnOpenMs", o.streamOnOpenMs);
  if (j.contains("writeErrorText")) o.writeErrorText = widen(j.at("writeErrorText").get<std::string>());
}

void parseHeartbeat(const nlohmann::json& j, HeartbeatRecord& record) {
  for (const auto& [name, value] : j.items()) {
    // The value's JSON type picks the overload: text for strings, long long for the rest. A
    // rejected field stops the scenario, so a misspelt name does not go unnoticed.
    const bool ok = value.is_string() ? setHeartbeatField(record, name, value.get<std::string>())
                                      : setHeartbeatField(record, name, value.get<long long>());
    if (!ok) throw std::runtime_error("unknown heartbeat field or value: " + name);
  }
}

// Ids may be written as text or as integers: 42 and "42" give the same result. Other types give an
// empty text, which parseDeviceModel() treats as no id.
std::string idText(const nlohmann::json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  return {};
}

// An absent key gives the fallback; an unknown name throws, and the message lists the accepted
// ones. Matching is case-sensitive.
template <typename E>
E parseEnum(const nlohmann::json& j, const char* key, const std::vector<std::pair<const char*, E>>& names, E fallback) {
  if (!j.contains(key)) return fallback;
  const std::string text = j.at(key).get<std::string>();
  for (const auto& [name, value] : names) {
    if (text == name) return value;
  }
  std::string known;
  for (const auto& entry : names) known += std::string(known.empty() ? "" : ", ") + entry.first;
  throw std::runtime_error(std::string(key) + " must be one of " + known);
}

// Builds the initial state in layers, with later ones applied on top: the preset, the device
// entry's tokens and URL, "heartbeat", then "state". The options, scripts, reply knobs and volume
// read after that are for this model alone; the link-only route ignores them.
void parseDeviceModel(const nlohmann::json& j, const nlohmann::json& sim, const nlohmann::json& root,
                      const std::string& bindKey, ScenarioDevice& d) {
  DeviceConfig& c = d.config;
  // The first non-empty id wins: "userId", then "cloudBoundUserId", then the account's id. The
  // account is shared by the whole scenario, so it comes last.
  std::string userId = sim.contains("userId") ? idText(sim.at("userId")) : std::string();
  if (userId.empty() && j.contains("cloudBoundUserId")) userId = idText(j.at("cloudBoundUserId"));
  if (userId.empty() && root.contains("account") && root.at("account").contains("id")) {
    userId = idText(root.at("account").at("id"));
  }
  // An explicit preset outranks "bound": preset "default" with bound true still gives the default
  // preset.
  const std::string preset = sim.value("preset", std::string(sim.value("bound", false) ? "bound" : "default"));
  DeviceState state = DeviceState::preset(preset, userId, bindKey);
  if (j.contains("deviceToken")) state.dev_token = j.at("deviceToken").get<std::string>();
  if (j.contains("unbindToken")) state.unbind_token = j.at("unbindToken").get<std::string>();
  // An empty devUrl keeps the preset's URL, whereas an empty token above does replace the
  // preset's.
  if (j.contains("devUrl") && !j.at("devUrl").get<std::string>().empty()) state.dev_url = j.at("devUrl").get<std::string>();
  if (sim.contains("heartbeat")) applyStateJson(state, sim.at("heartbeat"));
  if (sim.contains("state")) applyStateJson(state, sim.at("state"));
  c.initial = state;
  c.modelOptions = parseModelOptions(sim.value("options", nlohmann::json::object()));
  if (root.contains("packages")) {
    for (const auto& p : root.at("packages")) {
      const std::string name = p.value("name", std::string());
      const std::string md5 = p.value("md5", std::string());
      // Hashes from the options take precedence over the scenario's package list, and of two
      // packages with the same name the first is kept. Entries lacking a name or md5 are skipped.
      if (!name.empty() && !md5.empty() && !c.modelOptions.packageMd5.count(name)) c.modelOptions.packageMd5[name] = md5;
    }
  }
  if (sim.contains("scripts")) {
    for (const auto& [cmd, results] : sim.at("scripts").items()) d.scripts[std::stoi(cmd)] = results.get<std::vector<int>>();
  }
  if (sim.contains("replies")) {
    for (const auto& [cmd, knob] : sim.at("replies").items()) {
      ReplyKnob k;
      take(knob, "drop", k.drop);
      take(knob, "delayMs", k.delayMs);
      take(knob, "copies", k.copies);
      d.replyKnobs[std::stoi(cmd)] = k;
    }
  }
  take(sim, "languageTable", d.languageTable);
  if (sim.contains("volume")) {
    const nlohmann::json& v = sim.at("volume");
    UsbVolumeOptions o;
    take(v, "root", o.root);
    if (o.root.empty()) throw std::runtime_error("volume needs a \"root\" folder");
    // The mass-storage serial ends like the device's soc id, unless the scenario names one.
    const auto cut = state.soc_id.rfind('_');
    // The part after the last underscore is used: "A_B_12" gives "KOVDISK_12", and an id without
    // one is appended whole. The state is read after its JSON overrides, so a soc id set there
    // counts.
    o.serial = "KOVDISK_" + (cut == std::string::npos ? state.soc_id : state.soc_id.substr(cut + 1));
    take(v, "serial", o.serial);
    take(v, "label", o.label);
    take(v, "serialFile", o.serialFile);
    take(v, "blankInMountPoint", o.blankInMountPoint);
    take(v, "wholeDisk", o.wholeDisk);
    take(v, "secondDevice", o.secondDevice);
    d.volume = o;
  }
}

ScenarioDevice parseDevice(const nlohmann::json& j, const nlohmann::json& root) {
  ScenarioDevice d;
  DeviceConfig& c = d.config;
  if (j.contains("sn")) c.serial = widen(j.at("sn").get<std::string>());
  std::string bindKey;
  take(j, "bindKey", bindKey);
  const nlohmann::json sim = j.value("devsim", nlohmann::json::object());
  take(sim, "serialAbsent", c.serialAbsent);
  take(sim, "interfaces", c.interfaces);
  take(sim, "protocolInterface", c.protocolInterface);
  if (sim.contains("vendorId")) c.vendorId = static_cast<uint16_t>(number(sim.at("vendorId")));
  if (sim.contains("productId")) c.productId = static_cast<uint16_t>(number(sim.at("productId")));
  if (sim.contains("disconnectText")) c.disconnectText = parseDisconnectText(sim.at("disconnectText").get<std::string>());
  const std::string model = sim.value("model", std::string());
  if (!model.empty() && model != "device" && model != "link") throw std::runtime_error("model must be device or link");
  // Without a "model" key, "preset" or "state" selects the device model, while "bound" or
  // "heartbeat" alone stays with the link. A model of "link" wins even when a preset is given.
  const bool deviceModel = model == "device" || (model.empty() && (sim.contains("preset") || sim.contains("state")));
  if (deviceModel) {
    parseDeviceModel(j, sim, root, bindKey, d);
  } else {
    // Here the user id comes from "devsim" alone and must be text: there is no fallback to the
    // account, and an integer throws.
    if (sim.value("bound", false)) c.binding = Binding::make(sim.value("userId", std::string()), bindKey);
    if (sim.contains("heartbeat")) parseHeartbeat(sim.at("heartbeat"), c.heartbeat);
  }
  if (sim.contains("link")) parseLink(sim.at("link"), c.link);
  if (sim.contains("faults")) {
    const auto& f = sim.at("faults");
    if (f.contains("toHost")) d.toHost = parseFaults(f.at("toHost"));
    if (f.contains("fromHost")) d.fromHost = parseFaults(f.at("fromHost"));
  }
  take(sim, "plugged", d.plugged);
  return d;
}

}  // namespace

// Starts from the options passed in, so absent keys keep the caller's values. Lists and maps that
// are present replace the old ones whole.
ModelOptions parseModelOptions(const nlohmann::json& j, ModelOptions o) {
  if (!j.is_object()) throw std::runtime_error("options is an object");
  take(j, "meetLongTickMs", o.meetLongTickMs);
  take(j, "meetingEndMs", o.meetingEndMs);
  take(j, "suppressRepeated36", o.suppressRepeated36);
  take(j, "repeated36WindowMs", o.repeated36WindowMs);
  if (j.contains("wifiSequence")) {
    // Without clearing, the given steps would be appended to the existing sequence. A step is an
    // array whose first two elements are read as integers; a shorter one throws.
    o.wifiSequence.clear();
    for (const auto& step : j.at("wifiSequence")) o.wifiSequence.emplace_back(step.at(0).get<int>(), step.at(1).get<int>());
  }
  take(j, "wifiStepMs", o.wifiStepMs);
  take(j, "wifiListResult", o.wifiListResult);
  take(j, "wifiListCount", o.wifiListCount);
  take(j, "escapeSsid", o.escapeSsid);
  take(j, "systemInfoResult", o.systemInfoResult);
  take(j, "wifiInfoResult", o.wifiInfoResult);
  o.statusFault = parseEnum<StatusFault>(j, "statusFault",
                                         {{"none", StatusFault::None},
                                          {"wrongCrc", StatusFault::WrongCrc},
                                          {"zeroSettings", StatusFault::ZeroSettings},
                                          {"shortPayload", StatusFault::ShortPayload}},
                                         o.statusFault);
  take(j, "shortStatusBytes", o.shortStatusBytes);
  take(j, "deletingDataMs", o.deletingDataMs);
  take(j, "denoiseFollowsMicMode", o.denoiseFollowsMicMode);
  take(j, "denoiseLevel", o.denoiseLevel);
  take(j, "zoomStep", o.zoomStep);
  take(j, "zoomMin", o.zoomMin);
  take(j, "zoomMax", o.zoomMax);
  take(j, "factoryResetOn62", o.factoryResetOn62);
  o.rebootOn63 = parseEnum<RebootAction>(
      j, "rebootOn63", {{"none", RebootAction::None}, {"linkReset", RebootAction::LinkReset}, {"replug", RebootAction::Replug}},
      o.rebootOn63);
  take(j, "rebootDelayMs", o.rebootDelayMs);
  take(j, "usbLeaveMs", o.usbLeaveMs);
  take(j, "usbBackMs", o.usbBackMs);
  o.volume = parseEnum<VolumeTiming>(j, "volume",
                                     {{"beforeReauthentication", VolumeTiming::BeforeReauthentication},
                                      {"afterReauthentication", VolumeTiming::AfterReauthentication},
                                      {"never", VolumeTiming::Never}},
                                     o.volume);
  take(j, "volumeDelayMs", o.volumeDelayMs);
  take(j, "volumePath", o.volumePath);
  if (j.contains("packageMd5")) o.packageMd5 = j.at("packageMd5").get<std::map<std::string, std::string>>();
  o.otaOutcome = parseEnum<OtaOutcome>(j, "otaOutcome",
                                       {{"success", OtaOutcome::Success},
                                        {"busy24", OtaOutcome::Busy24ThenSuccess},
                                        {"failure", OtaOutcome::Failure}},
                                       o.otaOutcome);
  take(j, "otaErrorCode", o.otaErrorCode);
  take(j, "otaStepMs", o.otaStepMs);
  take(j, "otaPercentStep", o.otaPercentStep);
  take(j, "firmwareAfterOta", o.firmwareAfterOta);
  take(j, "otaRebootMs", o.otaRebootMs);
  return o;
}

LinkFaults parseFaults(const nlohmann::json& j) {
  LinkFaults f;
  take(j, "dropPercent", f.dropPercent);
  if (j.contains("dropNth")) {
    for (const auto& n : j.at("dropNth")) f.dropNth.insert(n.get<uint64_t>());
  }
  take(j, "duplicatePercent", f.duplicatePercent);
  take(j, "delayPercent", f.delayPercent);
  take(j, "delayMs", f.delayMs);
  take(j, "reorderPercent", f.reorderPercent);
  take(j, "reorderWindow", f.reorderWindow);
  take(j, "corruptPercent", f.corruptPercent);
  take(j, "dataOnly", f.dataOnly);
  return f;
}

// Errors from the JSON library and from std::stoull or std::stoi get the "scenario:" prefix. The
// std::runtime_error thrown by the parse functions passes through unchanged.
Scenario Scenario::fromJson(const nlohmann::json& json) {
  Scenario s;
  try {
    if (json.contains("devsim")) {
      const auto& g = json.at("devsim");
      if (g.contains("seed")) s.seed = number(g.at("seed"));
      if (g.contains("disconnectText")) s.disconnectText = parseDisconnectText(g.at("disconnectText").get<std::string>());
      if (g.contains("failOnSecondOpenHandle")) s.failOnSecondOpenHandle = g.at("failOnSecondOpenHandle").get<bool>();
    }
    if (json.contains("devices")) {
      // The whole document goes along because a device may take its user id from "account" and its
      // hashes from "packages".
      for (const auto& d : json.at("devices")) s.devices.push_back(parseDevice(d, json));
    }
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("scenario: ") + e.what());
  } catch (const std::invalid_argument& e) {
    throw std::runtime_error(std::string("scenario: bad number: ") + e.what());
  }
  return s;
}

Scenario Scenario::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("scenario: cannot read " + path);
  nlohmann::json json;
  // Syntax errors name the file; errors in the contents are raised by fromJson() after this block
  // and do not.
  try {
    in >> json;
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("scenario: " + path + ": " + e.what());
  }
  return fromJson(json);
}

// The simulation-wide settings are applied before the first plug, and those the scenario does not
// give are left alone. With resetFirst false, the devices are added without resetting the
// simulator.
void Scenario::apply(bool resetFirst) const {
  Simulator& sim = Simulator::instance();
  if (resetFirst) sim.reset();
  if (seed) sim.setSeed(*seed);
  if (disconnectText) sim.setDefaultDisconnectText(*disconnectText);
  if (failOnSecondOpenHandle) sim.failOnSecondOpenHandle(*failOnSecondOpenHandle);
  for (const auto& d : devices) {
    // A device with plugged false is plugged too, since scripts, knobs and faults are set on a
    // Device object; it is unplugged at the end, once they are in place.
    Device& device = sim.plug(d.config);
    // A device without a model skips the scripts, knobs, language table and volume, which
    // parseDeviceModel() alone fills in.
    if (auto model = device.kovModel()) {
      for (const auto& [cmd, results] : d.scripts) model->scriptReplies(cmd, results);
      for (const auto& [cmd, knob] : d.replyKnobs) model->setReplyKnob(cmd, knob);
      if (!d.languageTable.empty()) model->setLanguageTable(LanguageTable::load(d.languageTable));
      if (d.volume) model->attachVolume(std::make_shared<UsbVolume>(*d.volume));
    }
    if (d.toHost.any()) device.setFaults(Direction::DeviceToHost, d.toHost);
    if (d.fromHost.any()) device.setFaults(Direction::HostToDevice, d.fromHost);
    if (!d.plugged) device.unplug();
  }
}

}  // namespace kovsim
