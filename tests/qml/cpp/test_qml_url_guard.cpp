// The program's QML URL guard: which addresses it lets the engine load, and on an engine: no
// plain-HTTP request (from a picture or from rich text) and no foreign local file, while https,
// the pictures of its own folders and the shaders Qt's blur builds at run time still load. An
// engine without the guard shows that the probe sees such loads. (A local picture in rich text never reaches the engine's guard: outside text is
// plain text, see the QML test of the pages.)
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickItem>
#include <memory>

#include "harness/qml_harness.h"
#include "utilities/common/qml_url_guard.h"

using KOV::QmlUrlGuard;
using Type = QQmlAbstractUrlInterceptor::DataType;

Q_DECLARE_METATYPE(QQmlAbstractUrlInterceptor::DataType)

namespace {

std::unique_ptr<QObject> Create(QQmlEngine& engine, const QString& qml) {
  QQmlComponent component(&engine);
  component.setData(qml.toUtf8(), QUrl(QStringLiteral("qrc:/url_guard_test.qml")));
  std::unique_ptr<QObject> object(component.create());
  if (!object) qWarning("%s", qPrintable(component.errorString()));
  return object;
}

QString ImageQml(const QString& source) {
  return QStringLiteral("import QtQuick\nImage { asynchronous: true; cache: false; source: \"%1\" }\n").arg(source);
}

QString RichTextQml(const QString& source) {
  return QStringLiteral("import QtQuick\nText { textFormat: Text.RichText; text: '<img src=\"%1\">' }\n").arg(source);
}

}  // namespace

class QmlUrlGuardTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(folder_.isValid());
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QVERIFY(picture.save(folder_.filePath(QStringLiteral("shot.png")), "PNG"));
    QVERIFY(QDir(folder_.path()).mkdir(QStringLiteral("inner")));
    QVERIFY(QFile::link(probe_.pictureFile(), folder_.filePath(QStringLiteral("link.png"))));
    // Where Qt's blur stores the shaders it builds, with a link out of it.
    shaders_ = QmlUrlGuard().shaderCacheFolder() + QStringLiteral("/_qt_QGfxShaderBuilder_") +
               QString::fromLatin1(qVersion());
    QVERIFY(QDir().mkpath(shaders_));
    QFile::remove(shaders_ + QStringLiteral("/link.qsb"));
    QVERIFY(QFile::link(probe_.pictureFile(), shaders_ + QStringLiteral("/link.qsb")));
  }

  void cleanupTestCase() { QFile::remove(shaders_ + QStringLiteral("/link.qsb")); }

  void allows_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<Type>("type");
    QTest::addColumn<bool>("allowed");
    const QString inside = QUrl::fromLocalFile(folder_.filePath(QStringLiteral("shot.png"))).toString();
    const QString other = QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/other.png")).toString();
    QTest::newRow("resource picture") << "qrc:/images/loading.png" << Type::UrlString << true;
    QTest::newRow("resource code") << "qrc:/qml/main_window/kov.qml" << Type::QmlFile << true;
    QTest::newRow("empty") << "" << Type::UrlString << true;
    QTest::newRow("relative") << "tooltip/arrow.svg" << Type::UrlString << true;
    QTest::newRow("https picture") << "https://cdn.example.invalid/a.png" << Type::UrlString << true;
    QTest::newRow("https without host") << "https:///a.png" << Type::UrlString << false;
    QTest::newRow("http picture") << "http://127.0.0.1:9/a.png" << Type::UrlString << false;
    QTest::newRow("ftp") << "ftp://example.invalid/a.png" << Type::UrlString << false;
    QTest::newRow("data") << "data:image/png;base64,AAAA" << Type::UrlString << false;
    QTest::newRow("picture in its folder") << inside << Type::UrlString << true;
    QTest::newRow("file in a subfolder")
        << QUrl::fromLocalFile(folder_.filePath(QStringLiteral("inner/a.png"))).toString() << Type::UrlString << true;
    QTest::newRow("the folder itself") << QUrl::fromLocalFile(folder_.path()).toString() << Type::UrlString << false;
    QTest::newRow("out of the folder by ..")
        << QStringLiteral("file://%1/../other.png").arg(folder_.path()) << Type::UrlString << false;
    QTest::newRow("a folder with the same beginning")
        << QUrl::fromLocalFile(folder_.path() + QStringLiteral("x/a.png")).toString() << Type::UrlString << false;
    QTest::newRow("link out of the folder")
        << QUrl::fromLocalFile(folder_.filePath(QStringLiteral("link.png"))).toString() << Type::UrlString << false;
    QTest::newRow("other local file") << other << Type::UrlString << false;
    QTest::newRow("file with a host") << "file://example.invalid/share/a.png" << Type::UrlString << false;
    const auto shader = [this](const QString& name) {
      return QUrl::fromLocalFile(shaders_ + QLatin1Char('/') + name).toString();
    };
    QTest::newRow("built shader") << shader(QStringLiteral("5d2f0c9e.qsb")) << Type::UrlString << true;
    QTest::newRow("not a shader in the shader folder") << shader(QStringLiteral("a.png")) << Type::UrlString << false;
    QTest::newRow("shader in a subfolder of the shader folder")
        << shader(QStringLiteral("inner/a.qsb")) << Type::UrlString << false;
    QTest::newRow("link out of the shader folder") << shader(QStringLiteral("link.qsb")) << Type::UrlString << false;
    QTest::newRow("out of the shader folder by ..")
        << QStringLiteral("file://%1/../../a.qsb").arg(shaders_) << Type::UrlString << false;
    QTest::newRow("shader in another folder of the cache")
        << QUrl::fromLocalFile(QmlUrlGuard().shaderCacheFolder() + QStringLiteral("/qmlcache/a.qsb")).toString()
        << Type::UrlString << false;
    QTest::newRow("shader folder outside the cache")
        << QUrl::fromLocalFile(QDir::tempPath() + QStringLiteral("/_qt_QGfxShaderBuilder_6.4.2/a.qsb")).toString()
        << Type::UrlString << false;
    QTest::newRow("installed module") << "file:///usr/lib/qt6/qml/QtQuick/qmldir" << Type::QmldirFile << true;
    QTest::newRow("local code") << other << Type::QmlFile << true;
    QTest::newRow("code over https") << "https://example.invalid/Page.qml" << Type::QmlFile << false;
    QTest::newRow("script over http") << "http://example.invalid/a.js" << Type::JavaScriptFile << false;
    QTest::newRow("module over https") << "https://example.invalid/qmldir" << Type::QmldirFile << false;
  }

  void allows() {
    QFETCH(QString, url);
    QFETCH(Type, type);
    QFETCH(bool, allowed);
    QmlUrlGuard guard({folder_.path()});
    QCOMPARE(guard.Allows(QUrl(url), type), allowed);
    QCOMPARE(guard.intercept(QUrl(url), type), allowed ? QUrl(url) : QUrl());
  }

  // Without the guard, an engine fetches a plain-HTTP picture and reads a local file: the probe
  // sees both (so the guarded cases below can fail).
  void unguardedEngineLoads() {
    QQmlEngine engine;
    const int connections = probe_.connections();
    auto remote = Create(engine, ImageQml(Remote(QStringLiteral("unguarded.png"))));
    QVERIFY(remote);
    // The probe drops every connection unanswered, which the network stack may retry once.
    QTRY_VERIFY(probe_.connections() > connections);
    const int opens = probe_.fileOpens();
    auto local = Create(engine, ImageQml(QUrl::fromLocalFile(probe_.pictureFile()).toString()));
    QVERIFY(local);
    QTRY_COMPARE(local->property("status").toInt(), 1);  // Image.Ready
    QVERIFY(probe_.fileOpens() > opens);
  }

  void guardedEngine_data() {
    QTest::addColumn<QString>("qml");
    QTest::newRow("http picture") << ImageQml(Remote(QStringLiteral("image.png")));
    QTest::newRow("http picture in rich text") << RichTextQml(Remote(QStringLiteral("rich.png")));
    QTest::newRow("local file picture") << ImageQml(QUrl::fromLocalFile(probe_.pictureFile()).toString());
  }

  void guardedEngine() {
    QFETCH(QString, qml);
    QmlUrlGuard guard({folder_.path()});
    QQmlEngine engine;
    guard.Install(engine);
    const int connections = probe_.connections();
    const int opens = probe_.fileOpens();
    auto object = Create(engine, qml);
    QVERIFY(object);
    object->property("contentWidth");  // lays rich text out
    // An https picture to the probe's other listener fails once its greeting arrived: the
    // requests made before it have been made by then.
    auto barrier =
        Create(engine, ImageQml(QStringLiteral("https://127.0.0.1:%1/barrier.png").arg(probe_.barrierPort())));
    QVERIFY(barrier);
    QTRY_COMPARE(barrier->property("status").toInt(), 3);  // Image.Error
    QCOMPARE(probe_.connections(), connections);
    QCOMPARE(probe_.fileOpens(), opens);
  }

  // The program's own pictures still show: a file of a picture folder and a resource.
  void guardedEngineShowsOwnPictures_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("picture folder") << QUrl::fromLocalFile(folder_.filePath(QStringLiteral("shot.png"))).toString();
    QTest::newRow("resource") << QStringLiteral("qrc:/images/default_avatar.png");
  }

  void guardedEngineShowsOwnPictures() {
    QFETCH(QString, source);
    QmlUrlGuard guard({folder_.path()});
    QQmlEngine engine;
    guard.Install(engine);
    auto object = Create(engine, ImageQml(source));
    QVERIFY(object);
    QTRY_COMPARE(object->property("status").toInt(), 1);  // Image.Ready
  }

  // Qt's blur (the window shadow of the program's windows) builds its shaders at run time and
  // hands their files to its shader effects, which the engine loads through the guard once a
  // window draws them: the guard lets the files of both passes through.
  void builtShadersAreAllowed() {
    QmlUrlGuard guard({folder_.path()});
    QQmlEngine engine;
    guard.Install(engine);
    auto object = Create(engine, QStringLiteral("import QtQuick\nimport Qt5Compat.GraphicalEffects\n"
                                                "Item { width: 60; height: 60\n"
                                                "  Rectangle { id: shape; width: 40; height: 40; color: 'black' }\n"
                                                "  GaussianBlur { anchors.fill: shape; source: shape\n"
                                                "                 radius: 8; samples: 17 } }\n"));
    QVERIFY(object);
    QStringList shaders;
    for (const QQuickItem* item : object->findChildren<QQuickItem*>()) {
      if (!item->inherits("QQuickShaderEffect")) continue;
      for (const char* name : {"vertexShader", "fragmentShader"}) {
        const QUrl url = item->property(name).toUrl();
        QVERIFY2(QFileInfo::exists(url.toLocalFile()), qPrintable(url.toString()));
        QVERIFY2(guard.Allows(url, Type::UrlString), qPrintable(url.toString()));
        shaders << url.toString();
      }
    }
    QCOMPARE(shaders.size(), 4);  // the horizontal and the vertical pass
  }

 private:
  QString Remote(const QString& name) { return QStringLiteral("http://127.0.0.1:%1/%2").arg(probe_.port()).arg(name); }

  QTemporaryDir folder_;
  QString shaders_;
  KOV::test::OutsideProbe probe_;
};

QTEST_MAIN(QmlUrlGuardTest)
#include "test_qml_url_guard.moc"
