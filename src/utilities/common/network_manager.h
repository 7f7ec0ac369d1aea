// KOV::NetWorkManager: the one shared HTTP client. Callers describe a request in a
// KOV::NetworkParams record (transfer timeout, content type, which identity headers to attach),
// call Get or Post and handle the returned reply's finished signal on the GUI thread.
#pragma once

#include <QJsonObject>
#include <QMap>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include <memory>

class QHttpMultiPart;
class QNetworkAccessManager;
class QNetworkRequest;

namespace KOV {

// Per-request parameters, passed by value. Defaults are what every caller starts from: all texts
// empty, 5000 ms, JSON content type, no identity header.
struct NetworkParams {
  QNetworkRequest* request = nullptr;  // set by Get and Post to the request they build
  QString firmwareVersion;             // "X-Firmware-Version"
  QString deviceSerial;                // "X-Device-Serial"
  QString userToken;                   // "X-User-Token"
  QString deviceToken;                 // "X-Device-Token"
  QString deviceId;                    // "deviceId"
  int transferTimeoutMs = 5000;        // a transfer without data for this long is ended
  bool jsonContentType = true;         // Content-Type "application/json"
  bool deviceHeaders = false;          // group: X-Client-Id, X-Device-Serial, X-Firmware-Version
  bool clientIdHeader = false;         // group: X-Client-Id
  bool userTokenHeader = false;        // group: X-User-Token (sent empty when the token is empty)
  bool deviceTokenHeader = false;      // group: X-Device-Token
  bool deviceIdHeader = false;         // "deviceId", independent of the groups
};

class NetWorkManager : public QObject {
  Q_OBJECT

 public:
  // Dynamic property set on a reply before it is aborted on purpose. A reply that ends with
  // OperationCanceledError without it was ended by its transfer timeout.
  static constexpr const char kAbortedProperty[] = "kovAborted";

  // The one manager, created on first use. GUI thread only.
  static NetWorkManager* Singleton();

  explicit NetWorkManager(QObject* parent = nullptr);
  // Aborts every reply still held and releases the access manager, which deletes its replies
  // before it stops its network thread.
  ~NetWorkManager() override;

  NetWorkManager(const NetWorkManager&) = delete;
  NetWorkManager& operator=(const NetWorkManager&) = delete;

  // GET url + "?k=v&..." (keys ascending, each key and value percent-encoded); never a
  // Content-Type header. Redirects are followed unless they lead from https to http.
  // Every request that carries an identity header follows redirects only within its origin
  // (same scheme, host and port); any other redirect ends it with InsecureRedirectError.
  QNetworkReply* Get(const QString& url, const QMap<QString, QString>& query, NetworkParams params);
  // POST of the object as indented JSON with Content-Type "application/json".
  QNetworkReply* Post(const QString& url, NetworkParams params, const QJsonObject& body);
  // POST of a multipart body (it brings its own content type and must outlive the reply).
  QNetworkReply* Post(const QString& url, QHttpMultiPart* body, NetworkParams params);
  // POST of a finished request, sent unchanged.
  QNetworkReply* Post(const QNetworkRequest& request, const QByteArray& body);

  // Applies TLS verification, the transfer timeout, the content type and the identity headers of
  // params to *params.request (which must be set).
  void InitNetworkRequest(NetworkParams params);

  // Intentional abort: marks the reply with kAbortedProperty, then aborts it.
  static void Abort(QNetworkReply* reply);
  // Whether the reply was aborted through Abort().
  static bool WasAborted(const QNetworkReply* reply);
  // The reply's error as callers classify it: OperationCanceledError without the abort mark is
  // reported as TimeoutError (the toolkit ends a transfer timeout with a cancel).
  static QNetworkReply::NetworkError ErrorOf(const QNetworkReply* reply);

 private:
  // The destructor's work: aborts every reply and releases the access manager, later from the
  // event loop or, when no event loop will run again, at once.
  void ReleaseAccessManager(bool now);
  static void ReleaseSingletonAtExit();

  std::unique_ptr<QNetworkAccessManager> manager_;
};

}  // namespace KOV

// The empty end case of a variadic text-joining function; unused.
namespace Misc {
inline QString concat() { return QString(); }
}  // namespace Misc
