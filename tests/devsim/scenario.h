// Scenario files: a JSON description of the simulated devices (identity, interfaces, binding,
// device state or heartbeat state, reply scripts, timings, link options and faults) that the
// preloaded form reads at hid_init and test executables may read too. The "devices" entries
// share "sn", "bindKey", "deviceToken", "unbindToken" and "devUrl" with the local cloud server's
// scenario, as well as "account"."id" and the "packages" MD5 values; everything that only the
// simulator reads sits under "devsim".
#pragma once

#include "device.h"
#include "usb_volume.h"

#include <nlohmann/json_fwd.hpp>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kovsim {

struct ScenarioDevice {
  DeviceConfig config;
  LinkFaults toHost;
  LinkFaults fromHost;
  bool plugged = true;
  // Device model only.
  std::map<int, std::vector<int>> scripts;
  std::map<int, ReplyKnob> replyKnobs;
  std::string languageTable;  // path of a language table file; empty: the built-in table
  std::optional<UsbVolumeOptions> volume;  // the volume that appears in USB mode
};

struct Scenario {
  std::optional<uint64_t> seed;
  std::optional<DisconnectText> disconnectText;
  std::optional<bool> failOnSecondOpenHandle;
  std::vector<ScenarioDevice> devices;

  // Throws std::runtime_error with a readable message on a malformed file.
  static Scenario fromJson(const nlohmann::json& json);
  static Scenario load(const std::string& path);

  // Plugs the devices into the simulator (after a reset when asked).
  void apply(bool resetFirst = false) const;
};

// Parsing helpers shared with the control socket.
DisconnectText parseDisconnectText(const std::string& text);
LinkFaults parseFaults(const nlohmann::json& json);
// Device model options by their field names (enums as lower-camel texts); keys absent keep base.
ModelOptions parseModelOptions(const nlohmann::json& json, ModelOptions base = {});
std::wstring widen(const std::string& s);
std::string narrowText(const std::wstring& s);

}  // namespace kovsim
