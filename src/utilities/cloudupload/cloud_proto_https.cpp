// The transport of the meeting cloud client: blocking POST, GET and PUT on the calling thread.
#include "utilities/cloudupload/cloud_proto_https.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <climits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "utilities/cloudupload/cloud_log_text.h"
#include "utilities/common/network_manager.h"
#include "utilities/log/llog.h"

namespace cloud {
namespace {

std::atomic<int> g_transferTimeoutMs{CloudProtoHttps::kTransferTimeoutMs};

struct Outcome {
  QByteArray body;
  int error = 0;   // QNetworkReply::NetworkError
  int status = 0;  // HTTP status, 0 when there was none
};

// Header values are the bytes as given; an empty value stays a present, empty header (a null
// value would remove it).
QByteArray HeaderBytes(const std::string& text) {
  return text.empty() ? QByteArray("", 0) : QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

bool IsHeaderName(const std::string& name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= '0' && u <= '9') return true;
    if ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// The requests block on a local event loop: they need the application object and must not hold
// up the GUI thread.
bool MayBlockHere(const char* method) {
  const QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    LOG(ERROR) << "[CloudHttps][" << method << "] no application object, the reply cannot be awaited";
    return false;
  }
  const bool onGuiThread = QThread::currentThread() == app->thread();
  if (onGuiThread) LOG(ERROR) << "[CloudHttps][" << method << "] refused on the GUI thread";
  Q_ASSERT_X(!onGuiThread, "cloud::CloudProtoHttps", "meeting cloud requests must not run on the GUI thread");
  return !onGuiThread;
}

// Waits in a local event loop until the reply has finished, then takes what it brought and
// hands the reply to deleteLater (its manager, destroyed by the caller, releases it at the latest).
Outcome Await(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (!reply->isFinished()) loop.exec();
  Outcome outcome;
  if (reply->isReadable()) outcome.body = reply->readAll();  // a timed-out reply is closed
  // This client never aborts a reply itself, so a cancelled one ran out of its transfer time.
  outcome.error = static_cast<int>(KOV::NetWorkManager::ErrorOf(reply));
  outcome.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return outcome;
}

void PrepareManager(QNetworkAccessManager& manager) {
  manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QUrl UrlFromUtf8(const std::string& url) {
  return QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
}

// A request that carries the token header follows redirects only to its own origin (scheme,
// host and port); any other redirect fails it before anything reaches the other address.
void KeepRedirectsAtOrigin(QNetworkRequest& request) {
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

}  // namespace

CloudProtoHttps& CloudProtoHttps::getInstance() {
  static CloudProtoHttps instance;
  return instance;
}

std::recursive_mutex& CloudProtoHttps::requestMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

#if KOV_TEST_SEAMS
void CloudProtoHttps::setTransferTimeoutMsForTesting(int ms) { g_transferTimeoutMs = ms > 0 ? ms : kTransferTimeoutMs; }
#endif

void CloudProtoHttps::setCommonHeaders(QNetworkRequest& request, bool jsonContentType) {
  if (jsonContentType) request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("User-Agent", "KOV_DEVICE");
  request.setRawHeader("Accept", "*/*");
  request.setRawHeader("Cache-Control", "no-cache");
  // Set by hand, so the network layer does not inflate a compressed reply; the service never
  // compresses its replies.
  request.setRawHeader("Accept-Encoding", "gzip, deflate, br");
  request.setRawHeader("Connection", "keep-alive");
  request.setRawHeader("X-Check", "IGNORE");
}

void CloudProtoHttps::setExtraHeader(QNetworkRequest& request, const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  const std::string name = line.substr(0, colon);
  std::size_t start = colon + 1;
  while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
  const std::string value = line.substr(start);
  // A line break in the value would smuggle further header lines into the request.
  if (!IsHeaderName(name) || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
    LOG(ERROR) << "[CloudHttps] extra header dropped: not a valid header line";
    return;
  }
  request.setRawHeader(QByteArray::fromStdString(name), HeaderBytes(value));
}

void CloudProtoHttps::prepareRequest(QNetworkRequest& request, int transferTimeoutMs) {
  // The peer is always verified; the protocol versions stay at the toolkit's secure default.
  QSslConfiguration tls = request.sslConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request.setSslConfiguration(tls);
  if (transferTimeoutMs > 0) request.setTransferTimeout(transferTimeoutMs);
}

int CloudProtoHttps::httpsClientPost(const std::string& url, const std::string& body, const std::string& extraHeader,
                                     int* httpCode) {
  std::lock_guard<std::recursive_mutex> lock(requestMutex());
  if (httpCode) *httpCode = 0;
  LOG(INFO) << "[CloudHttps][POST] url: " << UrlForLog(url) << " body size: " << body.size();
  if (!MayBlockHere("POST")) return -1;

  QNetworkAccessManager manager;
  PrepareManager(manager);
  QNetworkRequest request(UrlFromUtf8(url));
  prepareRequest(request, g_transferTimeoutMs);
  setCommonHeaders(request, true);
  if (!extraHeader.empty()) {
    setExtraHeader(request, extraHeader);
    KeepRedirectsAtOrigin(request);
  }

  const Outcome outcome = Await(manager.post(request, QByteArray::fromStdString(body)));
  if (httpCode) *httpCode = outcome.status;
  std::string reply = outcome.body.toStdString();
  if (outcome.error != QNetworkReply::NoError) {
    LOG(ERROR) << "[CloudHttps][POST] failed, url: " << UrlForLog(url) << " qt_error: " << outcome.error
               << " http_code: " << outcome.status << " response: " << TextForLog(reply);
    return -1;
  }
  lastResponse = std::move(reply);
  LOG(INFO) << "[CloudHttps][POST] success, url: " << UrlForLog(url) << " http_code: " << outcome.status
            << " response size: " << lastResponse.size();
  return 0;
}

int CloudProtoHttps::httpsClientGet(const std::string& url, const std::string& extraHeader, std::string* response,
                                    int* httpCode) {
  if (httpCode) *httpCode = 0;
  LOG(INFO) << "[CloudHttps][GET] url: " << UrlForLog(url);
  if (!MayBlockHere("GET")) return -1;

  QNetworkAccessManager manager;
  PrepareManager(manager);
  QNetworkRequest request(UrlFromUtf8(url));
  prepareRequest(request, g_transferTimeoutMs);
  setCommonHeaders(request, true);
  if (!extraHeader.empty()) {
    setExtraHeader(request, extraHeader);
    KeepRedirectsAtOrigin(request);
  }

  const Outcome outcome = Await(manager.get(request));
  if (httpCode) *httpCode = outcome.status;
  if (outcome.error != QNetworkReply::NoError) {
    LOG(ERROR) << "[CloudHttps][GET] failed, url: " << UrlForLog(url) << " qt_error: " << outcome.error
               << " http_code: " << outcome.status;
    return -1;
  }
  if (response) *response = outcome.body.toStdString();
  LOG(INFO) << "[CloudHttps][GET] success, url: " << UrlForLog(url) << " http_code: " << outcome.status
            << " response size: " << outcome.body.size();
  return 0;
}

int CloudProtoHttps::httpsClientPut(const std::string& url, const std::string& filePath, const std::string& md5,
                                    int timeoutSeconds) {
  LOG(INFO) << "[CloudHttps][PUT] url: " << UrlForLog(url) << " file: " << filePath << " md5: " << md5
            << " timeout: " << timeoutSeconds;
  if (!MayBlockHere("PUT")) return -1;
  if (!isHttpsUrl(url)) {
    LOG(ERROR) << "[CloudHttps][PUT] refused: the upload url is not https: " << UrlForLog(url);
    return -1;
  }

  // Declared before the manager: the reply reads from it until it has finished.
  QFile file(QString::fromUtf8(filePath.data(), static_cast<qsizetype>(filePath.size())));
  if (!file.open(QIODevice::ReadOnly)) {
    LOG(ERROR) << "[CloudHttps][PUT] Failed to open file for upload: " << filePath
               << " error: " << file.errorString().toStdString();
    return -1;
  }
  const qint64 size = file.size();
  LOG(INFO) << "[CloudHttps][PUT] file opened, size: " << size;

  // The signed URL is used exactly as the service wrote it: its signature covers these bytes.
  const QUrl target = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid()) {
    LOG(ERROR) << "[CloudHttps][PUT] invalid upload url: " << UrlForLog(url);
    return -1;
  }

  QNetworkAccessManager manager;
  PrepareManager(manager);
  QNetworkRequest request(target);
  const long long timeoutMs = timeoutSeconds > 0 ? std::min<long long>(timeoutSeconds * 1000LL, INT_MAX) : 0;
  prepareRequest(request, static_cast<int>(timeoutMs));
  setCommonHeaders(request, false);
  request.setHeader(QNetworkRequest::ContentLengthHeader, size);
  request.setRawHeader("Content-MD5", HeaderBytes(md5));

  const Outcome outcome = Await(manager.put(request, &file));
  file.close();
  const std::string reply = outcome.body.toStdString();
  if (outcome.error != QNetworkReply::NoError) {
    LOG(ERROR) << "[CloudHttps][PUT] failed, file: " << filePath << " qt_error: " << outcome.error
               << " http_code: " << outcome.status << " body: " << TextForLog(reply);
    return -1;
  }
  if (outcome.status != 200) {
    LOG(ERROR) << "[CloudHttps][PUT] HTTP request failed, file: " << filePath << " response code: " << outcome.status
               << " body: " << TextForLog(reply);
    return -1;
  }
  LOG(INFO) << "[CloudHttps][PUT] file " << filePath << " upload success, size: " << size;
  return 0;
}

bool CloudProtoHttps::isHttpsUrl(const std::string& url) {
  const QUrl parsed = QUrl::fromEncoded(QByteArray::fromStdString(url));
  return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

std::string CloudProtoHttps::ExtractRequestId(const std::string& text) {
  const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
  if (!parsed.is_object()) return {};
  const auto it = parsed.find("requestId");
  if (it == parsed.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace cloud
