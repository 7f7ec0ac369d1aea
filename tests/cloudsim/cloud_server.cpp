/*
 * Runs a TLS listener for each logical host on one worker thread and decides there how every
 * incoming request is answered. Each listener hands its requests to dispatch(), which tries queued
 * replies, then overrides, then the scenario model, and logs the request before the reply goes
 * back. Test code on other threads reaches the same queue, overrides, model and log through
 * Shared, whose mutex guards them. Work on the listeners themselves is passed to the worker thread
 * with runOnServerThread(), which needs start() to have run.
 */
#include "cloudsim/cloud_server.h"

#include "cloudsim/cloud_model.h"
#include "cloudsim/listener.h"
#include "cloudsim/server_options.h"
#include "cloudsim/test_ca.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <vector>

namespace cloudsim {
namespace {

QSslConfiguration serverTls(const ServerIdentity& identity) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(identity.chain);
  tls.setPrivateKey(identity.privateKey);
  // The server asks clients for no certificate; checking the server's certificate is the client's
  // part.
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  // HTTP/1.1 only: offering h2 would make Qt switch to HTTP/2.
  tls.setAllowedNextProtocols({QByteArray(QSslConfiguration::NextProtocolHttp1_1)});
  return tls;
}

// The static is initialised on the first call, so one identity serves the whole process and the
// returned reference stays valid. start() makes that first call before the worker thread exists.
const ServerIdentity& trustedIdentity() {
  static const ServerIdentity identity = trustedTestCa().issueServerIdentity(QStringLiteral("localhost"));
  return identity;
}

// Issued by the CA that installTrust() does not add, so a client relying on that configuration
// fails the handshake with Host::Untrusted.
const ServerIdentity& untrustedIdentity() {
  static const ServerIdentity identity = untrustedTestCa().issueServerIdentity(QStringLiteral("localhost"));
  return identity;
}

}  // namespace

// State used by both the server thread and the callers. Hold the mutex for everything but the
// clock, which is started in the constructor before a second thread exists. QMutex is not
// recursive, so code holding it must not call the locking methods of CloudServer.
struct CloudServer::Shared {
  struct Queued {
    Endpoint endpoint;
    Reply reply;
    // Uses left; dispatch() removes the entry when this reaches 0.
    int remaining;
  };

  explicit Shared(Scenario scenario) : model(std::move(scenario)) {}

  mutable QMutex mutex;
  CloudModel model;
  std::vector<Queued> queue;
  // Appended in order of registration and searched from the back, so older entries for an endpoint
  // stay but are hidden by newer ones.
  std::vector<std::pair<Endpoint, Handler>> overrides;
  QList<RecordedRequest> log;
  qint64 sequence = 0;
  QElapsedTimer clock;
};

CloudServer::CloudServer(QObject* parent) : CloudServer(ServerOptions{}, parent) {}

CloudServer::CloudServer(ServerOptions options, QObject* parent)
    : QObject(parent),
      shared_(std::make_unique<Shared>(std::move(options.scenario))),
      fixedPorts_(std::move(options.fixedPorts)) {
  shared_->clock.start();
}

CloudServer::~CloudServer() { stop(); }

void CloudServer::installTrust() { installCaInDefaultConfiguration(trustedTestCa().certificate()); }

QSslCertificate CloudServer::caCertificate() { return trustedTestCa().certificate(); }

bool CloudServer::writeCaFile(const QString& path) { return trustedTestCa().writeCertificatePem(path); }

// Blocks until the work has run, which keeps by-reference captures valid. Calling it from the
// server thread would deadlock, because that thread would wait for itself.
bool CloudServer::runOnServerThread(const std::function<bool()>& work) {
  bool result = false;
  QMetaObject::invokeMethod(worker_.get(), [&] { result = work(); }, Qt::BlockingQueuedConnection);
  return result;
}

bool CloudServer::start() {
  if (running_) return true;
  // Asking for the identities here also issues them, so a certificate problem is reported before a
  // thread is created.
  if (!trustedTestCa().isValid() || !untrustedTestCa().isValid() || trustedIdentity().certificate.isNull() ||
      untrustedIdentity().certificate.isNull()) {
    error_ = QStringLiteral("test certificates could not be made");
    return false;
  }
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("cloudsim"));
  // An object without a parent, as moveToThread() requires. Calls invoked on it run in the server
  // thread's event loop.
  worker_ = std::make_unique<QObject>();
  worker_->moveToThread(thread_.get());
  thread_->start();
  // Set before the listeners open: if one fails, the stop() below must do its work and not return
  // early.
  running_ = true;

  const QSslConfiguration trusted = serverTls(trustedIdentity());
  const QSslConfiguration untrusted = serverTls(untrustedIdentity());
  std::map<Host, quint16> ports;
  QString error;
  const bool ok = runOnServerThread([&] {
    for (Host host : allHosts()) {
      auto* listener = new Listener(host, host == Host::Untrusted ? untrusted : trusted,
                                    [this](RecordedRequest& request) { return dispatch(request); }, worker_.get());
      const auto fixed = fixedPorts_.find(host);
      // Port 0 lets the system choose a free port, which is read back with serverPort() below.
      if (!listener->open(fixed == fixedPorts_.end() ? 0 : fixed->second)) {
        error = QStringLiteral("cannot listen for ") + QString::fromLatin1(hostName(host)) + QStringLiteral(": ") +
                listener->errorString();
        // Listeners opened before the failing one stay alive until stop() deletes them.
        return false;
      }
      ports[host] = listener->serverPort();
    }
    return true;
  });
  ports_ = ports;
  {
    // The model builds download links from these URLs, so it needs the real ports. url() takes no
    // lock and may be called with the mutex held.
    QMutexLocker lock(&shared_->mutex);
    for (const auto& [host, port] : ports_) shared_->model.setHostUrl(host, url(host));
  }
  if (!ok) {
    error_ = error;
    stop();
  }
  return ok;
}

// The order matters: listeners are deleted on the thread they live in, then the thread ends, and
// after wait() the worker can be destroyed from here. The log, scripts and model in Shared survive
// a stop.
void CloudServer::stop() {
  if (!running_) return;
  runOnServerThread([this] {
    qDeleteAll(worker_->findChildren<Listener*>(Qt::FindDirectChildrenOnly));
    return true;
  });
  thread_->quit();
  thread_->wait();
  worker_.reset();
  thread_.reset();
  running_ = false;
}

quint16 CloudServer::port(Host host) const {
  const auto it = ports_.find(host);
  return it == ports_.end() ? 0 : it->second;
}

QByteArray CloudServer::url(Host host) const { return "https://127.0.0.1:" + QByteArray::number(port(host)); }

QByteArray CloudServer::summaryBase(Host host) const { return url(host) + "/summary-service"; }

QByteArray CloudServer::productBase(Host host) const { return url(host) + "/app/v1/common/"; }

// With times = 2 the first match lowers the counter to 1 and the second to 0, which removes the
// entry. The counter is tested after use, so even 0 answers one request.
void CloudServer::script(const Endpoint& endpoint, const Reply& reply, int times) {
  QMutexLocker lock(&shared_->mutex);
  shared_->queue.push_back({endpoint, reply, times});
}

void CloudServer::setDefaultReply(const Endpoint& endpoint, const Reply& reply) {
  // The reply is copied into a handler, so default replies and handlers share one list and the
  // later registration wins whichever method made it.
  setHandler(endpoint, [reply](const RecordedRequest&) { return reply; });
}

void CloudServer::setHandler(const Endpoint& endpoint, Handler handler) {
  QMutexLocker lock(&shared_->mutex);
  shared_->overrides.emplace_back(endpoint, std::move(handler));
}

void CloudServer::clearScripts() {
  QMutexLocker lock(&shared_->mutex);
  shared_->queue.clear();
  shared_->overrides.clear();
}

// Runs on the server thread. The lock is taken twice, once to choose an answer and once to log,
// and is released in between for a handler.
Reply CloudServer::dispatch(RecordedRequest& request) {
  Handler handler;
  Reply reply;
  bool decided = false;
  {
    QMutexLocker lock(&shared_->mutex);
    request.sequence = ++shared_->sequence;
    request.elapsedMs = shared_->clock.elapsed();
    request.epochMs = QDateTime::currentMSecsSinceEpoch();
    auto& queue = shared_->queue;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
      if (it->endpoint.matches(request)) {
        reply = it->reply;
        // erase() invalidates the iterator, so the reply is copied beforehand and the loop is left
        // right after.
        if (--it->remaining <= 0) queue.erase(it);
        decided = true;
        break;
      }
    }
    if (!decided) {
      for (auto it = shared_->overrides.rbegin(); it != shared_->overrides.rend(); ++it) {
        if (it->first.matches(request)) {
          handler = it->second;
          break;
        }
      }
      // True when no override matched, and also when the matching one holds an empty function;
      // both go to the model.
      if (!handler) {
        reply = shared_->model.handle(request);
        decided = true;
      }
    }
  }
  // Called unlocked so that a handler can itself use requests() or script() without deadlocking.
  if (!decided) reply = handler(request);
  const bool answers = reply.mode != Reply::Mode::NoAnswer && reply.mode != Reply::Mode::CloseWithoutAnswer;
  // 0 in the log marks a request that got no status line. Modes that stall or close after the
  // headers keep their status.
  request.replyStatus = answers ? reply.status : 0;
  {
    QMutexLocker lock(&shared_->mutex);
    shared_->log.append(request);
  }
  // Emitted after the lock is released, since a directly connected slot that reads the log would
  // otherwise block. The reply has not been sent yet, so a client holding its answer can count on
  // the log entry.
  emit requestArrived(request.sequence);
  return reply;
}

bool CloudServer::closePort(Host host) {
  if (!running_) return false;
  return runOnServerThread([&] {
    for (Listener* listener : worker_->findChildren<Listener*>(Qt::FindDirectChildrenOnly)) {
      if (listener->host() == host) {
        // The listener object is kept, so reopenPort() can find it again.
        listener->shut();
        return true;
      }
    }
    return false;
  });
}

bool CloudServer::reopenPort(Host host) {
  if (!running_) return false;
  // ports_ still holds the port chosen at start, so URLs already given to the program keep working
  // after reopening.
  const quint16 p = port(host);
  return runOnServerThread([&] {
    for (Listener* listener : worker_->findChildren<Listener*>(Qt::FindDirectChildrenOnly)) {
      if (listener->host() == host) return listener->isListening() || listener->open(p);
    }
    return false;
  });
}

QList<RecordedRequest> CloudServer::requests() const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->log;
}

QList<RecordedRequest> CloudServer::requests(const Endpoint& endpoint) const {
  QMutexLocker lock(&shared_->mutex);
  QList<RecordedRequest> matching;
  for (const RecordedRequest& request : shared_->log) {
    if (endpoint.matches(request)) matching.append(request);
  }
  return matching;
}

int CloudServer::count(const Endpoint& endpoint) const {
  QMutexLocker lock(&shared_->mutex);
  int n = 0;
  for (const RecordedRequest& request : shared_->log) n += endpoint.matches(request) ? 1 : 0;
  return n;
}

void CloudServer::clearLog() {
  QMutexLocker lock(&shared_->mutex);
  shared_->log.clear();
}

// The signal comes from the server thread while the loop lives in this one, so the lambda is
// queued and runs inside exec(). It recounts each time because the signal also fires for other
// endpoints. The final count decides, so a request logged just as the timer expires still counts.
bool CloudServer::waitForRequests(const Endpoint& endpoint, int n, int timeoutMs) {
  if (count(endpoint) >= n) return true;
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  connect(this, &CloudServer::requestArrived, &loop, [&] {
    if (count(endpoint) >= n) loop.quit();
  });
  if (count(endpoint) >= n) return true;  // arrived before the connection was made
  timer.start(timeoutMs);
  loop.exec();
  return count(endpoint) >= n;
}

bool CloudServer::noRequestWithin(const Endpoint& endpoint, int ms) {
  // Earlier matches are part of the baseline, so the log need not be cleared first.
  const int before = count(endpoint);
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
  return count(endpoint) == before;
}

void CloudServer::withModel(const std::function<void(CloudModel&)>& change) {
  QMutexLocker lock(&shared_->mutex);
  change(shared_->model);
}

std::optional<QByteArray> CloudServer::storedObject(const std::string& objectName) const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->model.storedObject(objectName);
}

std::optional<std::int64_t> CloudServer::cloudBinding(const std::string& sn) const {
  QMutexLocker lock(&shared_->mutex);
  return shared_->model.cloudBinding(sn);
}

void CloudServer::setCloudBinding(const std::string& sn, std::optional<std::int64_t> userId) {
  QMutexLocker lock(&shared_->mutex);
  shared_->model.setCloudBinding(sn, userId);
}

void CloudServer::setFile(const std::string& name, const QByteArray& bytes) {
  QMutexLocker lock(&shared_->mutex);
  shared_->model.setFile(name, bytes);
}

std::optional<QByteArray> CloudServer::file(const std::string& name) {
  QMutexLocker lock(&shared_->mutex);
  return shared_->model.file(name);
}

std::string CloudServer::offeredMd5(const std::string& name) {
  QMutexLocker lock(&shared_->mutex);
  return shared_->model.offeredMd5(name);
}

nlohmann::json CloudServer::sharedScenarioJson(Host summaryHost) {
  QMutexLocker lock(&shared_->mutex);
  // The changes below go into a copy; the scenario being served keeps its empty devUrl values.
  Scenario copy = shared_->model.scenario();
  for (DeviceData& device : copy.devices) {
    if (device.devUrl.empty()) device.devUrl = summaryBase(summaryHost).toStdString();
  }
  // Asks the model directly, because the server's own offeredMd5() would lock the mutex a second
  // time.
  for (PackageSpec& package : copy.packages) package.md5 = shared_->model.offeredMd5(package.name);
  return copy.toJson();
}

bool CloudServer::writeSharedScenario(const QString& path, Host summaryHost) {
  const QByteArray text = QByteArray::fromStdString(sharedScenarioJson(summaryHost).dump(2));
  QFile file(path);
  // A short write is reported as failure, like a file that cannot be opened.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace cloudsim
