// The account and binding endpoints of the simulated cloud.
#include "cloudsim/cloud_model.h"

namespace cloudsim {
namespace {

using nlohmann::json;

constexpr int kCodeTokenInvalid = 125005001;
constexpr int kCodeNotBoundByUser = 125006001;
constexpr int kCodeAlreadyBound = 125006002;
constexpr int kCodeNoRelationship = 125006003;

// Failures travel as HTTP 200 with a non-zero "code" in the body, so the status alone doesn't tell
// a client whether the call worked.
Reply codeReply(const RecordedRequest& request, int code, const char* msg) {
  return Reply::json(200, {{"code", code}, {"msg", msg}, {"requestId", requestIdFor(request)}});
}

// Null data leaves the "data" key out altogether, which is what callers passing nullptr want. Data
// may also be a bare string, as in the membership reply.
Reply okReply(const RecordedRequest& request, json data) {
  json body = {{"code", 0}, {"requestId", requestIdFor(request)}};
  if (!data.is_null()) body["data"] = std::move(data);
  return Reply::json(200, body);
}

}  // namespace

// A missing or empty header is refused before the comparison, so an empty token can't match even
// if the scenario's own is empty.
bool CloudModel::userTokenValid(const RecordedRequest& request) const {
  const std::optional<QByteArray> token = findHeader(request.headers, "X-User-Token");
  return token && !token->isEmpty() && token->toStdString() == scenario_.account.userToken;
}

Reply CloudModel::tokenInvalid(const RecordedRequest& request) {
  return codeReply(request, kCodeTokenInvalid, "token invalid");
}

// An unknown serial number gets the first device's data, or a default-constructed device when the
// scenario has none. The fallback is static because a reference to it is returned. Callers
// therefore can't use this to find out whether a device exists.
const DeviceData& CloudModel::deviceFor(const std::string& sn) const {
  static const DeviceData fallback;
  const DeviceData* device = scenario_.deviceBySn(sn);
  if (device) return *device;
  return scenario_.devices.empty() ? fallback : scenario_.devices.front();
}

// The avatar address points at the storage host, where handleStorage() serves the picture, so that
// host's URL must be set first.
Reply CloudModel::handleAccount(const RecordedRequest& request) {
  if (!userTokenValid(request)) return tokenInvalid(request);
  const AccountData& a = scenario_.account;
  return okReply(request, {{"account",
                            {{"id", a.id},
                             {"nickname", a.nickname},
                             {"username", a.email},
                             {"phone", a.phone},
                             {"avatar", hostUrl(Host::Storage).toStdString() + "/avatar.png"},
                             {"is_verify_phone", a.isVerifyPhone}}}});
}

// Only checks the token. No state changes, so the same token is still accepted after a logout.
Reply CloudModel::handleLogout(const RecordedRequest& request) {
  if (!userTokenValid(request)) return tokenInvalid(request);
  return okReply(request, nullptr);
}

Reply CloudModel::handleBinding(const RecordedRequest& request, const QByteArray& path) {
  // Used by the paths that name the device in the query. getUnBindDeviceToken takes it from the
  // JSON body, and the paths for the device itself go by its token.
  const std::string sn = request.queryValue(QStringLiteral("deviceId")).toStdString();
  const std::int64_t userId = scenario_.account.id;

  if (request.method == "POST" && path == "/deviceBinding/v2/bindDevice") {
    if (!userTokenValid(request)) return tokenInvalid(request);
    const std::optional<std::int64_t> bound = cloudBinding(sn);
    // Only another user's binding is refused. The same user may bind again and gets the same keys,
    // so a retry does no harm.
    if (bound && *bound != userId) return codeReply(request, kCodeAlreadyBound, "device already bound");
    setCloudBinding(sn, userId);
    const DeviceData& device = deviceFor(sn);
    return okReply(request, {{"bindKey", device.bindKey}, {"deviceToken", device.deviceToken}});
  }

  if (request.method == "GET" && (path == "/deviceBinding/getUserInfo" || path == "/deviceBinding/membership")) {
    // These two requests come from the device, so its own token identifies it and no user token is
    // checked.
    const DeviceData* device = scenario_.deviceByToken(request.header("X-Device-Token").toStdString());
    if (!device) return codeReply(request, kCodeNoRelationship, "device token unknown");
    if (path == "/deviceBinding/getUserInfo") return okReply(request, {{"benefitUsage", scenario_.benefitUsage}});
    // Without a scenario URL the link leads to the small "/m" page that handleStorage() serves.
    const std::string url = scenario_.membershipUrl.empty() ? hostUrl(Host::Storage).toStdString() + "/m"
                                                            : scenario_.membershipUrl;
    return okReply(request, url);
  }

  if (request.method == "POST" && path == "/deviceBinding/getUnBindDeviceToken") {
    if (!userTokenValid(request)) return tokenInvalid(request);
    const json body = request.json();
    // The type is checked before get, which would throw on a number or null. Anything but a string
    // ends up as an empty serial number and takes the same path as an unknown device.
    const std::string bodySn =
        body.is_object() && body.contains("deviceId") && body["deviceId"].is_string() ? body["deviceId"].get<std::string>()
                                                                                      : std::string();
    // Bound on the device but not in the cloud: the cloud hands out the token the device accepts.
    if (cloudBinding(bodySn)) return codeReply(request, kCodeAlreadyBound, "device already bound");
    return okReply(request, deviceFor(bodySn).unbindToken);
  }

  if (request.method == "GET" && path == "/deviceBinding/getOneDeviceBindInfo") {
    if (!userTokenValid(request)) return tokenInvalid(request);
    // An optional without a value never equals a user id, so an unbound device and one bound to
    // somebody else both end here.
    if (cloudBinding(sn) != userId) return codeReply(request, kCodeNoRelationship, "no binding relationship");
    return okReply(request, {{"bindKey", deviceFor(sn).bindKey}});
  }

  if (request.method == "POST" && path == "/deviceBinding/unbindDevice") {
    if (!userTokenValid(request)) return tokenInvalid(request);
    // Same test as for getOneDeviceBindInfo but with a different code, so the two must not be
    // merged into one reply.
    if (cloudBinding(sn) != userId) return codeReply(request, kCodeNotBoundByUser, "device not bound by this user");
    // From here on cloudBinding() finds no user, so getUnBindDeviceToken will hand out its token
    // for this device.
    setCloudBinding(sn, std::nullopt);
    return okReply(request, nullptr);
  }

  if (request.method == "POST" && path == "/deviceBinding/v2/unbindDevice") {
    // The device's own unbind: identified by its token, not by a serial number.
    const DeviceData* device = scenario_.deviceByToken(request.header("X-Device-Token").toStdString());
    if (!device) return codeReply(request, kCodeNoRelationship, "device token unknown");
    // The serial number comes from the device found by token; the query's deviceId plays no part.
    setCloudBinding(device->sn, std::nullopt);
    return okReply(request, nullptr);
  }

  // Also reached by a known path with the wrong method.
  return Reply::json(404, {{"code", 404}, {"msg", "not found"}});
}

}  // namespace cloudsim
