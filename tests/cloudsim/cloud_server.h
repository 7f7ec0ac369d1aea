// The local HTTPS cloud for tests: one TLS listener per logical host on 127.0.0.1, served from
// its own thread. Tests script replies per endpoint, read the request log and wait for requests;
// unscripted requests get the shared scenario model's answers (CloudModel). A server started with
// another scenario takes ServerOptions (cloudsim/server_options.h).
//
// Typical use:
//   cloudsim::CloudServer::installTrust();            // once, before the first request
//   cloudsim::CloudServer server;
//   QVERIFY(server.start());
//   server.script(Endpoint::any("POST", "/summary-service/deviceBinding/v2/bindDevice"),
//                 Reply::jsonText(200, R"({"code":125001004})"));
//   ... point the program at server.url(Host::...) ...
//   QVERIFY(server.waitForRequests(endpoint, 1, 5000));
#pragma once

#include "cloudsim/http_message.h"
#include "cloudsim/logical_host.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace cloudsim {

class CloudModel;
struct ServerOptions;

class CloudServer : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<Reply(const RecordedRequest&)>;

  // Serves the built-in scenario (Scenario::defaults()) on ephemeral ports.
  explicit CloudServer(QObject* parent = nullptr);
  explicit CloudServer(ServerOptions options, QObject* parent = nullptr);
  ~CloudServer() override;

  // Adds the fixture's CA to the default TLS configuration (verification stays on). Call once,
  // before the first request and before worker threads start.
  static void installTrust();
  static QSslCertificate caCertificate();
  // Writes the CA certificate (no key) as PEM, for programs that are given a CA file.
  static bool writeCaFile(const QString& path);

  bool start();
  void stop();
  bool isRunning() const { return running_; }
  QString errorString() const { return error_; }

  quint16 port(Host host) const;
  QByteArray url(Host host) const;  // "https://127.0.0.1:<port>"
  QByteArray summaryBase(Host host = Host::SummaryReleaseEu) const;  // url + "/summary-service"
  QByteArray productBase(Host host = Host::ProductProd) const;       // url + "/app/v1/common/"

  // Scripted replies: queued per endpoint and used once each, in order, before anything else.
  void script(const Endpoint& endpoint, const Reply& reply, int times = 1);
  // A reply used for every matching request with nothing queued (the latest override wins).
  void setDefaultReply(const Endpoint& endpoint, const Reply& reply);
  // Like setDefaultReply, computed per request. Runs on the server thread, without the lock held.
  void setHandler(const Endpoint& endpoint, Handler handler);
  void clearScripts();

  // Stops a host's listener (and drops its connections) so that requests are refused, then
  // listens on the same port again.
  bool closePort(Host host);
  bool reopenPort(Host host);

  // Request log.
  QList<RecordedRequest> requests() const;
  QList<RecordedRequest> requests(const Endpoint& endpoint) const;
  int count(const Endpoint& endpoint) const;
  void clearLog();
  // Runs the calling thread's event loop until `n` matching requests are in the log.
  bool waitForRequests(const Endpoint& endpoint, int n, int timeoutMs);
  // Runs the calling thread's event loop for `ms`; true when no matching request arrived meanwhile.
  bool noRequestWithin(const Endpoint& endpoint, int ms);

  // The shared model, under the server's lock (do not call back into the server from `change`).
  void withModel(const std::function<void(CloudModel&)>& change);
  std::optional<QByteArray> storedObject(const std::string& objectName) const;
  std::optional<std::int64_t> cloudBinding(const std::string& sn) const;
  void setCloudBinding(const std::string& sn, std::optional<std::int64_t> userId);
  void setFile(const std::string& name, const QByteArray& bytes);
  std::optional<QByteArray> file(const std::string& name);
  std::string offeredMd5(const std::string& name);

  // The scenario as the device simulator should read it: "devUrl" filled with the summary base of
  // `summaryHost` where empty, every package's "md5" filled with the value the server offers.
  nlohmann::json sharedScenarioJson(Host summaryHost = Host::SummaryReleaseEu);
  bool writeSharedScenario(const QString& path, Host summaryHost = Host::SummaryReleaseEu);

 signals:
  // Emitted on the server thread after a request has been logged.
  void requestArrived(qint64 sequence);

 private:
  struct Shared;
  Reply dispatch(RecordedRequest& request);
  bool runOnServerThread(const std::function<bool()>& work);

  std::unique_ptr<Shared> shared_;
  std::map<Host, quint16> fixedPorts_;
  std::map<Host, quint16> ports_;
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<QObject> worker_;  // lives on the server thread; the listeners are its children
  bool running_ = false;
  QString error_;
};

}  // namespace cloudsim
