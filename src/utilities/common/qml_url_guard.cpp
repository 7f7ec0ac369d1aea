#include "utilities/common/qml_url_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QQmlEngine>

#include "utilities/log/llog.h"

namespace KOV {

namespace {

bool IsScheme(const QUrl& url, const char* scheme) {
  return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

}  // namespace

QNetworkReply* HttpsOnlyNetworkAccess::createRequest(Operation op, const QNetworkRequest& request,
                                                    QIODevice* outgoingData) {
  if (IsScheme(request.url(), "https")) return QNetworkAccessManager::createRequest(op, request, outgoingData);
  LOG(WARNING) << "QML request refused: scheme \"" << request.url().scheme().toStdString() << "\"";
  // An address of no known scheme: the reply fails at once and nothing is sent.
  QNetworkRequest refused(request);
  refused.setUrl(QUrl(QStringLiteral("refused:")));
  return QNetworkAccessManager::createRequest(op, refused, outgoingData);
}

QmlUrlGuard::QmlUrlGuard(QStringList pictureFolders) {
  for (const QString& folder : pictureFolders) {
    if (folder.isEmpty()) continue;
    folders_.append(QDir::cleanPath(QDir(folder).absolutePath()));
  }
}

bool QmlUrlGuard::InPictureFolder(const QUrl& url) const {
  if (!url.isLocalFile() || !url.host().isEmpty()) return false;
  const QString local = url.toLocalFile();
  if (local.isEmpty() || !QDir::isAbsolutePath(local)) return false;
  const QString path = QDir::cleanPath(local);
  // The link target counts: a link inside the folder may point anywhere.
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const QString& folder : folders_) {
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const auto inside = [](const QString& file, const QString& dir) {
      return !dir.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
    };
    if (!inside(path, folder)) continue;
    // A file that does not exist yet is judged by its cleaned path alone.
    if (target.isEmpty() || inside(target, canonicalFolder.isEmpty() ? folder : canonicalFolder)) return true;
  }
  return false;
}

bool QmlUrlGuard::Allows(const QUrl& url, DataType type) const {
  if (url.isEmpty() || IsScheme(url, "qrc")) return true;
  switch (type) {
    case QmlFile:
    case JavaScriptFile:
    case QmldirFile:
      // Code: the program's resources and the installed Qt modules.
      return url.isLocalFile();
    case UrlString:
      if (url.isRelative()) return true;  // resolved against the (allowed) file that holds it
      if (IsScheme(url, "https")) return !url.host().isEmpty();
      return InPictureFolder(url);
  }
  return false;
}

QUrl QmlUrlGuard::intercept(const QUrl& url, DataType type) {
  if (Allows(url, type)) return url;
  LOG(WARNING) << "QML address refused: scheme \"" << url.scheme().toStdString() << "\" type " << static_cast<int>(type);
  return QUrl();
}

QNetworkAccessManager* HttpsOnlyNetworkAccessFactory::create(QObject* parent) {
  return new HttpsOnlyNetworkAccess(parent);
}

void QmlUrlGuard::Install(QQmlEngine& engine) {
  engine.addUrlInterceptor(this);
  engine.setNetworkAccessManagerFactory(&network_);
}

}  // namespace KOV
