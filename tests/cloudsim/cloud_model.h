// The built-in behaviour of the simulated cloud: one shared scenario model answers the account,
// binding, meeting, product, storage, crash and generic endpoints. Scripted replies (CloudServer)
// take precedence; this is what a request gets when nothing is scripted. Not thread-safe: the
// server calls it under its lock.
#pragma once

#include "cloudsim/http_message.h"
#include "cloudsim/scenario.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <string>

namespace cloudsim {

class CloudModel {
 public:
  explicit CloudModel(Scenario scenario);

  // "https://127.0.0.1:<port>" of every logical host, for URLs inside replies.
  void setHostUrl(Host host, const QByteArray& url) { hostUrls_[host] = url; }
  QByteArray hostUrl(Host host) const;

  // The reply for a request nothing was scripted for (404 for unknown paths).
  Reply handle(const RecordedRequest& request);

  const Scenario& scenario() const { return scenario_; }
  Scenario& scenario() { return scenario_; }

  // The cloud's binding of one device: the user id it is bound to, or none.
  std::optional<std::int64_t> cloudBinding(const std::string& sn) const;
  void setCloudBinding(const std::string& sn, std::optional<std::int64_t> userId);

  // Objects stored by signed-URL PUTs, by object name.
  std::optional<QByteArray> storedObject(const std::string& objectName) const;
  std::size_t storedObjectCount() const { return stored_.size(); }

  // Files under "/files/": scenario packages (generated on first use), the default translation
  // archive, or bytes a test put there.
  void setFile(const std::string& name, const QByteArray& bytes);
  std::optional<QByteArray> file(const std::string& name);
  // The MD5 the version replies offer for a package (the scenario's "md5" or the real one).
  std::string offeredMd5(const std::string& name);

 private:
  Reply handleSummary(const RecordedRequest& request, const QByteArray& path);
  Reply handleAccount(const RecordedRequest& request);
  Reply handleLogout(const RecordedRequest& request);
  Reply handleBinding(const RecordedRequest& request, const QByteArray& path);
  Reply handleMeeting(const RecordedRequest& request, const QByteArray& path);
  Reply handleStorage(const RecordedRequest& request);
  Reply handleProduct(const RecordedRequest& request);
  static Reply handleEcho(const RecordedRequest& request);

  bool userTokenValid(const RecordedRequest& request) const;
  static Reply tokenInvalid(const RecordedRequest& request);
  const DeviceData& deviceFor(const std::string& sn) const;

  Scenario scenario_;
  std::map<Host, QByteArray> hostUrls_;
  std::map<std::string, std::optional<std::int64_t>> bindings_;  // overrides of the scenario's start state
  std::map<std::string, std::string> meetingIdsByLocalId_;
  std::map<std::string, QByteArray> issuedQueries_;  // object name -> the signed query handed out
  std::map<std::string, QByteArray> stored_;
  std::map<std::string, QByteArray> files_;
  int signCounter_ = 0;
};

// "r-<sequence>": the request id of built-in JSON replies.
std::string requestIdFor(const RecordedRequest& request);

}  // namespace cloudsim
