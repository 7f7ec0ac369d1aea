#include "utilities/common/qml_url_guard.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QStandardPaths>

#include "utilities/log/llog.h"

namespace KOV {

namespace {

bool IsScheme(const QUrl& url, const char* scheme) {
  return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

// The cleaned absolute local path of a file address without a host; empty for anything else.
QString LocalPath(const QUrl& url) {
  if (!url.isLocalFile() || !url.host().isEmpty()) return {};
  const QString local = url.toLocalFile();
  if (local.isEmpty() || !QDir::isAbsolutePath(local)) return {};
  return QDir::cleanPath(local);
}

// Whether the file at path (cleaned, absolute) lies inside folder, its link target included: a
// link inside the folder may point anywhere.
bool InsideFolder(const QString& path, const QString& folder) {
  const auto inside = [](const QString& file, const QString& dir) {
    return !dir.isEmpty() && file.startsWith(dir + QLatin1Char('/'));
  };
  if (!inside(path, folder)) return false;
  const QString target = QFileInfo(path).canonicalFilePath();
  // A file that does not exist yet is judged by its cleaned path alone.
  if (target.isEmpty()) return true;
  const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
  return inside(target, canonicalFolder.isEmpty() ? folder : canonicalFolder);
}

const QLatin1String kShaderBuilderPrefix("_qt_QGfxShaderBuilder_");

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
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (!cache.isEmpty() && QDir::isAbsolutePath(cache)) shaderCache_ = QDir::cleanPath(cache);
}

bool QmlUrlGuard::InPictureFolder(const QUrl& url) const {
  const QString path = LocalPath(url);
  if (path.isEmpty()) return false;
  for (const QString& folder : folders_) {
    if (InsideFolder(path, folder)) return true;
  }
  return false;
}

// Qt's blur (the window shadow) writes each shader it builds to
// "<cache>/_qt_QGfxShaderBuilder_<Qt version>/<hash>.qsb" and hands the engine that file.
bool QmlUrlGuard::IsBuiltShader(const QUrl& url) const {
  const QString path = LocalPath(url);
  if (path.isEmpty() || shaderCache_.isEmpty() || !path.startsWith(shaderCache_ + QLatin1Char('/'))) return false;
  const QStringList parts = path.mid(shaderCache_.size() + 1).split(QLatin1Char('/'));
  if (parts.size() != 2 || !parts[0].startsWith(kShaderBuilderPrefix) ||
      parts[0].size() == kShaderBuilderPrefix.size() || !parts[1].endsWith(QLatin1String(".qsb")) ||
      parts[1].size() == 4) {
    return false;
  }
  return InsideFolder(path, shaderCache_ + QLatin1Char('/') + parts[0]);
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
      return InPictureFolder(url) || IsBuiltShader(url);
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
