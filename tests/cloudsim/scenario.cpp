/*
 * Builds a scenario from built-in defaults, lays a JSON file over it and writes the result back as
 * JSON. load() reads and parses the text, and fromJson() starts from defaults() and changes only
 * what the JSON names: a device list replaces the default one, while packages and versions are
 * merged by name. The helpers report bad input by throwing, which fromJson() turns into nullopt
 * and an error text. The source JSON is kept, so that toJson() can lay the typed values over it
 * and preserve keys the model does not know.
 */
#include "cloudsim/scenario.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace cloudsim {
namespace {

using nlohmann::json;

template <typename T>
void readOptional(const json& object, const char* key, T& target) {
  // A missing key leaves the target as it was, which is what makes defaults and merging work. A
  // present key must have a fitting type: get() throws for text where a number is due, and for
  // null.
  if (object.contains(key)) target = object.at(key).get<T>();
}

// Lets callers read nested optional parts without checking each level: a missing key gives a
// shared empty object, on which every readOptional() is a no-op. The result refers into the
// parent, so the parent must outlive it.
const json& objectAt(const json& parent, const char* key) {
  static const json empty = json::object();
  if (!parent.contains(key)) return empty;
  const json& value = parent.at(key);
  if (!value.is_object()) throw std::runtime_error(std::string("\"") + key + "\" must be an object");
  return value;
}

DeviceData deviceFromJson(const json& j) {
  if (!j.is_object()) throw std::runtime_error("\"devices\" entries must be objects");
  DeviceData d;
  readOptional(j, "sn", d.sn);
  readOptional(j, "bindKey", d.bindKey);
  readOptional(j, "deviceToken", d.deviceToken);
  readOptional(j, "unbindToken", d.unbindToken);
  readOptional(j, "devUrl", d.devUrl);
  // Null and a missing key both mean "not bound"; null needs its own check because get() would
  // throw on it. toJson() writes null for an unbound device, so this form has to be readable.
  if (j.contains("cloudBoundUserId") && !j.at("cloudBoundUserId").is_null()) {
    d.cloudBoundUserId = j.at("cloudBoundUserId").get<std::int64_t>();
  }
  return d;
}

// An entry with a known name changes only the fields it gives; an unknown name is appended. For
// example, {"name":"software.swu","md5":"..."} keeps the default size 1000000 and seed 2.
void mergePackage(std::vector<PackageSpec>& packages, const json& j) {
  if (!j.is_object() || !j.contains("name")) throw std::runtime_error("\"packages\" entries need a \"name\"");
  const std::string name = j.at("name").get<std::string>();
  auto it = std::find_if(packages.begin(), packages.end(), [&](const PackageSpec& p) { return p.name == name; });
  if (it == packages.end()) {
    PackageSpec added;
    added.name = name;
    packages.push_back(added);
    // push_back() may move the elements and invalidate the iterator, so it is taken afresh.
    it = packages.end() - 1;
  }
  readOptional(j, "size", it->size);
  readOptional(j, "seed", it->seed);
  readOptional(j, "path", it->path);
  readOptional(j, "md5", it->md5);
}

// The entry passed by value supplies the starting values, so fields absent from the JSON keep what
// the caller put in.
VersionEntry versionFromJson(const json& j, VersionEntry v) {
  if (!j.is_object()) throw std::runtime_error("\"versions\" entries must be objects");
  readOptional(j, "version", v.version);
  readOptional(j, "file", v.file);
  readOptional(j, "important_tag", v.importantTag);
  readOptional(j, "forced", v.forced);
  // Taken over whole, not merged by language: a file that gives only en_us drops the default zh_cn
  // and ja_jp notes.
  if (j.contains("descriptions")) v.descriptions = j.at("descriptions");
  readOptional(j, "status", v.status);
  return v;
}

}  // namespace

Scenario Scenario::defaults() {
  Scenario s;
  // One device with the default values of DeviceData; a "devices" list in a scenario file removes
  // it.
  s.devices.push_back(DeviceData{});
  const auto generated = [](const char* name, std::int64_t size, std::uint32_t seed) {
    PackageSpec p;
    p.name = name;
    p.size = size;
    p.seed = seed;
    return p;
  };
  // The sizes are in bytes: 3 MiB is 3145728 and 20 MiB is 20971520, whereas software.swu has a
  // round decimal size.
  s.packages = {generated("CorvaneKov.pkg", 3 * 1024 * 1024, 1), generated("software.swu", 1000000, 2),
                generated("software_model.swu", 3 * 1024 * 1024, 3),
                generated("software_20m.swu", 20 * 1024 * 1024, 4)};
  s.benefitUsage = {{"benefitResetTime", 1767225600}, {"cloudTranscriptionLimit", 600},
                    {"cloudTranscriptionUsed", 12},   {"llmInvokeLimit", 100},
                    {"llmInvokeUsed", 3},             {"storageLimit", "10G"},
                    {"storageUsed", "1.2G"},          {"vipExpireTime", 1798761600},
                    {"vipLevel", "pro"}};
  s.meetingIds = {"M-1"};
  const json notes = {{"en_us", {{"note", "line 1\nline 2"}}},
                      {"zh_cn", {{"note", "\xe7\xac\xac\xe4\xb8\x80\xe8\xa1\x8c\n\xe7\xac\xac\xe4\xba\x8c\xe8\xa1\x8c"}}},
                      {"ja_jp", {{"note", "1\xe8\xa1\x8c\xe7\x9b\xae\n2\xe8\xa1\x8c\xe7\x9b\xae"}}}};
  // The values are assigned by position in VersionEntry, so reordering its fields would break
  // these rows. The status is not given and keeps its default.
  s.versions["kov_controller_mac"] = {"v1.2.0_build8", "CorvaneKov.pkg", false, false, notes};
  s.versions["kov_controller_linux"] = {"v1.2.0_build8", "CorvaneKov.pkg", false, false, notes};
  s.versions["kov_firmware"] = {"0.3.20.1", "software.swu", false, false, notes};
  s.versions["kov_firmware_tob"] = {"1.2.7.1", "software.swu", false, false, notes};
  s.versions["kov_model"] = {"0.2.5.1", "software_model.swu", false, false, notes};
  s.versions["kov_model_tob"] = {"1.0.3.1", "software_model.swu", false, false, notes};
  return s;
}

std::optional<Scenario> Scenario::fromJson(const json& j, QString* error) {
  // Starting from the defaults makes every part optional: an empty object yields the default
  // scenario.
  Scenario s = defaults();
  try {
    if (!j.is_object()) throw std::runtime_error("the scenario must be a JSON object");
    s.source = j;
    const json& account = objectAt(j, "account");
    readOptional(account, "userToken", s.account.userToken);
    readOptional(account, "id", s.account.id);
    readOptional(account, "nickname", s.account.nickname);
    readOptional(account, "email", s.account.email);
    readOptional(account, "phone", s.account.phone);
    readOptional(account, "isVerifyPhone", s.account.isVerifyPhone);
    if (j.contains("devices")) {
      // Cleared even for an empty list, which is how a file asks for a scenario without devices.
      s.devices.clear();
      for (const json& d : j.at("devices")) s.devices.push_back(deviceFromJson(d));
    }
    if (j.contains("packages")) {
      for (const json& p : j.at("packages")) mergePackage(s.packages, p);
    }
    const json& cloud = objectAt(j, "cloud");
    if (cloud.contains("benefitUsage")) s.benefitUsage = cloud.at("benefitUsage");
    readOptional(cloud, "membershipUrl", s.membershipUrl);
    readOptional(cloud, "meetingIds", s.meetingIds);
    // items() does not copy the object it walks. That is fine here because objectAt() returns a
    // reference into the input or to its static empty object, both of which outlive the loop.
    for (const auto& [name, entry] : objectAt(cloud, "versions").items()) {
      const auto it = s.versions.find(name);
      s.versions[name] = versionFromJson(entry, it == s.versions.end() ? VersionEntry{} : it->second);
    }
    const json& translation = objectAt(cloud, "translation");
    readOptional(translation, "version", s.translation.version);
    readOptional(translation, "isEnabled", s.translation.isEnabled);
    readOptional(translation, "file", s.translation.file);
  } catch (const std::exception& e) {
    // Both the messages thrown above and the library's own type errors arrive here. The partly
    // filled scenario is dropped, so a caller gets a complete one or none.
    if (error) *error = QString::fromUtf8(e.what());
    return std::nullopt;
  }
  return s;
}

std::optional<Scenario> Scenario::load(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QByteArray text = file.readAll();
  const json j = json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (j.is_discarded()) {
    if (error) *error = QStringLiteral("not JSON: ") + path;
    return std::nullopt;
  }
  return fromJson(j, error);
}

json Scenario::toJson() const {
  json out = source.is_object() ? source : json::object();
  // The conditional yields a copy, whose lifetime the reference extends; it holds the device
  // entries as the source had them.
  const json& sourceDevices = out.contains("devices") && out["devices"].is_array() ? out["devices"] : json::array();
  json devicesJson = json::array();
  for (std::size_t i = 0; i < devices.size(); ++i) {
    const DeviceData& d = devices[i];
    // Paired by index, not by sn: unknown keys of source entry i go to device i, so reordering the
    // devices after loading would attach them to another one.
    json entry = i < sourceDevices.size() && sourceDevices[i].is_object() ? sourceDevices[i] : json::object();
    entry.update({{"sn", d.sn},
                  {"bindKey", d.bindKey},
                  {"deviceToken", d.deviceToken},
                  {"unbindToken", d.unbindToken},
                  {"devUrl", d.devUrl},
                  {"cloudBoundUserId", d.cloudBoundUserId ? json(*d.cloudBoundUserId) : json(nullptr)}});
    devicesJson.push_back(entry);
  }
  json packagesJson = json::array();
  for (const PackageSpec& p : packages) {
    // Built from the typed fields alone, because the list also holds default packages that have no
    // source entry.
    json entry = {{"name", p.name}, {"size", p.size}, {"seed", p.seed}, {"md5", p.md5}};
    if (!p.path.empty()) entry["path"] = p.path;
    packagesJson.push_back(entry);
  }
  json versionsJson = json::object();
  for (const auto& [name, v] : versions) {
    versionsJson[name] = {{"version", v.version},
                          {"file", v.file},
                          {"important_tag", v.importantTag},
                          {"forced", v.forced},
                          {"descriptions", v.descriptions}};
    // Written only when it differs from 200, the value that means an ordinary answer.
    if (v.status != 200) versionsJson[name]["status"] = v.status;
  }
  json accountJson = out.contains("account") && out["account"].is_object() ? out["account"] : json::object();
  accountJson.update({{"userToken", account.userToken},
                      {"id", account.id},
                      {"nickname", account.nickname},
                      {"email", account.email},
                      {"phone", account.phone},
                      {"isVerifyPhone", account.isVerifyPhone}});
  json cloud = out.contains("cloud") && out["cloud"].is_object() ? out["cloud"] : json::object();
  // update() replaces whole values under these keys and keeps the other keys of the source's cloud
  // object.
  cloud.update({{"benefitUsage", benefitUsage},
                {"membershipUrl", membershipUrl},
                {"meetingIds", meetingIds},
                {"versions", versionsJson},
                {"translation",
                 {{"version", translation.version}, {"isEnabled", translation.isEnabled}, {"file", translation.file}}}});
  out["account"] = accountJson;
  out["devices"] = devicesJson;
  out["packages"] = packagesJson;
  out["cloud"] = cloud;
  return out;
}

// The pointer leads into the devices vector and is valid only until that vector changes; nullptr
// means no such device.
const DeviceData* Scenario::deviceBySn(const std::string& sn) const {
  for (const DeviceData& d : devices) {
    if (d.sn == sn) return &d;
  }
  return nullptr;
}

const DeviceData* Scenario::deviceByToken(const std::string& deviceToken) const {
  for (const DeviceData& d : devices) {
    // The empty check keeps a request without a token from matching a device whose token is empty.
    if (!deviceToken.empty() && d.deviceToken == deviceToken) return &d;
  }
  return nullptr;
}

const PackageSpec* Scenario::package(const std::string& name) const {
  for (const PackageSpec& p : packages) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

}  // namespace cloudsim
