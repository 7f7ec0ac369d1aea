// KOV::QmlUrlGuard: the QML engine's URL interceptor and network access. Outside text is shown as
// plain text; as a second line of defence the engine loads only addresses the program builds
// itself: its own resources ("qrc:"), https pictures (the account picture), local files inside
// the folders the program writes pictures to (the screenshot previews), and the shaders that Qt's
// graphical effects build at run time into the application's cache folder (the window shadow's
// blur). Any other address given to a QML property becomes empty, and the engine's network access
// sends nothing but https (it also serves pictures in rich text, which no interceptor sees).
#pragma once

#include <QNetworkAccessManager>
#include <QQmlAbstractUrlInterceptor>
#include <QQmlNetworkAccessManagerFactory>
#include <QStringList>
#include <QUrl>

class QQmlEngine;

namespace KOV {

// The engine's network access: https requests only; any other one fails without being sent.
class HttpsOnlyNetworkAccess : public QNetworkAccessManager {
 public:
  using QNetworkAccessManager::QNetworkAccessManager;

 protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

// Makes an HttpsOnlyNetworkAccess for the engine (on any thread).
class HttpsOnlyNetworkAccessFactory : public QQmlNetworkAccessManagerFactory {
 public:
  QNetworkAccessManager* create(QObject* parent) override;
};

class QmlUrlGuard : public QQmlAbstractUrlInterceptor {
 public:
  // pictureFolders: the folders whose files QML may show (absolute paths). The shader folder is
  // taken from the application's cache location: create the guard once the application's name is
  // set.
  explicit QmlUrlGuard(QStringList pictureFolders = {});

  // Whether the engine may load url as type (see the class comment). QML code and module files
  // ("qrc:" and the installed Qt modules' local files) are loaded; nothing comes over the network.
  bool Allows(const QUrl& url, DataType type) const;

  // url when allowed, else an empty URL; refusals are logged.
  QUrl intercept(const QUrl& url, DataType type) override;

  // Adds this guard to engine as its interceptor and its network access factory; the guard must
  // outlive the engine.
  void Install(QQmlEngine& engine);

  const QStringList& pictureFolders() const { return folders_; }

  // The folder under which Qt's graphical effects store the shaders they build at run time, one
  // subfolder per Qt version ("_qt_QGfxShaderBuilder_6.4.2").
  const QString& shaderCacheFolder() const { return shaderCache_; }

 private:
  bool InPictureFolder(const QUrl& url) const;
  bool IsBuiltShader(const QUrl& url) const;

  QStringList folders_;
  QString shaderCache_;
  HttpsOnlyNetworkAccessFactory network_;
};

}  // namespace KOV
