#include "utilities/common/network_manager.h"

#include <QCoreApplication>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>
#include <QVariant>

#include <algorithm>

#include "utilities/helper/helper.h"
#include "utilities/log/llog.h"

namespace KOV {

namespace {

// Header values are the UTF-8 bytes of the texts. A null value would make the request drop the
// header, so an empty text still gives a present, empty header.
QByteArray HeaderValue(const QString& text) {
  QByteArray bytes = text.toUtf8();
  if (bytes.isNull()) bytes = QByteArray("", 0);
  return bytes;
}

// C0 and C1 control characters and DEL.
bool HasControlCharacter(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f);
  });
}

// The values come from the device, the cloud or the settings. A line break would start a header
// line of its own in the request (the toolkit sends the value as it is), so a value with any
// control character leaves its header out.
void SetHeader(QNetworkRequest& request, const char* name, const QString& text) {
  if (HasControlCharacter(text)) {
    LOG(ERROR) << "[Network] header " << name << " left out: its value holds a control character";
    return;
  }
  request.setRawHeader(QByteArray(name), HeaderValue(text));
}

// A request that carries any of these follows redirects only within its origin.
bool CarriesIdentity(const QNetworkRequest& request) {
  static const char* const kIdentityHeaders[] = {"X-Client-Id",  "X-Device-Serial", "X-Firmware-Version",
                                                 "X-User-Token", "X-Device-Token",  "deviceId"};
  for (const char* name : kIdentityHeaders) {
    if (request.hasRawHeader(name)) return true;
  }
  return false;
}

// Starts the request. One that carries identity headers follows redirects only to its own
// origin (scheme, host and port); any other redirect ends it with InsecureRedirectError before
// anything is sent to the other address.
template <typename Start>
QNetworkReply* Send(QNetworkRequest request, Start start) {
  if (CarriesIdentity(request)) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  }
  return start(request);
}

}  // namespace

NetWorkManager* NetWorkManager::Singleton() {
  static NetWorkManager instance;
  // The network stack needs the application object while it shuts down, so the shared access
  // manager goes when the application object does, not among the static objects after it.
  static const bool releasedWithApplication = [] {
    qAddPostRoutine(&NetWorkManager::ReleaseSingletonAtExit);
    return true;
  }();
  Q_UNUSED(releasedWithApplication)
  return &instance;
}

void NetWorkManager::ReleaseSingletonAtExit() { Singleton()->ReleaseAccessManager(true); }

NetWorkManager::NetWorkManager(QObject* parent)
    : QObject(parent), manager_(std::make_unique<QNetworkAccessManager>()) {}

NetWorkManager::~NetWorkManager() { ReleaseAccessManager(QCoreApplication::instance() == nullptr); }

void NetWorkManager::ReleaseAccessManager(bool now) {
  if (!manager_) return;
  const QList<QNetworkReply*> replies = manager_->findChildren<QNetworkReply*>();
  for (QNetworkReply* reply : replies) {
    Abort(reply);
    if (!now) reply->deleteLater();  // otherwise they go with their parent below
  }
  // No cache clearing here: clearing the connection cache waits up to 5 s for the network thread,
  // which may be blocked delivering a signal to one of these replies while this thread no longer
  // runs its event loop. The access manager's destructor deletes its replies first, which
  // releases such a thread, and only then stops it.
  if (now) {
    manager_.reset();
  } else {
    manager_.release()->deleteLater();
  }
}

void NetWorkManager::InitNetworkRequest(NetworkParams params) {
  QNetworkRequest* request = params.request;
  if (!request) return;

  // Peer certificate and host name are always verified; the protocol versions stay at the
  // toolkit's secure default (TLS 1.2 and up).
  QSslConfiguration tls = request->sslConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  request->setSslConfiguration(tls);

  request->setTransferTimeout(params.transferTimeoutMs);

  if (params.jsonContentType) {
    request->setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  }

  // Exactly one identity group, the first one asked for.
  if (params.deviceHeaders) {
    SetHeader(*request, "X-Client-Id", Helper::GetHostUUID());
    SetHeader(*request, "X-Device-Serial", params.deviceSerial);
    SetHeader(*request, "X-Firmware-Version", params.firmwareVersion);
  } else if (params.clientIdHeader) {
    SetHeader(*request, "X-Client-Id", Helper::GetHostUUID());
  } else if (params.userTokenHeader) {
    SetHeader(*request, "X-User-Token", params.userToken);
  } else if (params.deviceTokenHeader) {
    SetHeader(*request, "X-Device-Token", params.deviceToken);
  }

  if (params.deviceIdHeader) SetHeader(*request, "deviceId", params.deviceId);
}

QNetworkReply* NetWorkManager::Get(const QString& url, const QMap<QString, QString>& query, NetworkParams params) {
  QString text = url;
  bool first = true;
  for (auto it = query.constBegin(); it != query.constEnd(); ++it) {
    text += first ? QLatin1Char('?') : QLatin1Char('&');
    first = false;
    text += QString::fromLatin1(QUrl::toPercentEncoding(it.key()));
    text += QLatin1Char('=');
    text += QString::fromLatin1(QUrl::toPercentEncoding(it.value()));
  }

  QNetworkRequest request;
  params.request = &request;
  params.jsonContentType = false;
  InitNetworkRequest(params);
  request.setUrl(QUrl(text));

  manager_->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  return Send(request, [this](const QNetworkRequest& r) { return manager_->get(r); });
}

QNetworkReply* NetWorkManager::Post(const QString& url, NetworkParams params, const QJsonObject& body) {
  const QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Indented);

  QNetworkRequest request;
  params.request = &request;
  params.jsonContentType = true;
  InitNetworkRequest(params);
  request.setUrl(QUrl(url));

  return Send(request, [this, &bytes](const QNetworkRequest& r) { return manager_->post(r, bytes); });
}

QNetworkReply* NetWorkManager::Post(const QString& url, QHttpMultiPart* body, NetworkParams params) {
  QNetworkRequest request;
  params.request = &request;
  params.jsonContentType = false;
  InitNetworkRequest(params);
  request.setUrl(QUrl(url));

  return Send(request, [this, body](const QNetworkRequest& r) { return manager_->post(r, body); });
}

QNetworkReply* NetWorkManager::Post(const QNetworkRequest& request, const QByteArray& body) {
  return Send(request, [this, &body](const QNetworkRequest& r) { return manager_->post(r, body); });
}

void NetWorkManager::Abort(QNetworkReply* reply) {
  if (!reply) return;
  reply->setProperty(kAbortedProperty, true);
  reply->abort();
}

bool NetWorkManager::WasAborted(const QNetworkReply* reply) {
  return reply && reply->property(kAbortedProperty).toBool();
}

QNetworkReply::NetworkError NetWorkManager::ErrorOf(const QNetworkReply* reply) {
  if (!reply) return QNetworkReply::NoError;
  const QNetworkReply::NetworkError error = reply->error();
  if (error == QNetworkReply::OperationCanceledError && !WasAborted(reply)) return QNetworkReply::TimeoutError;
  return error;
}

}  // namespace KOV
