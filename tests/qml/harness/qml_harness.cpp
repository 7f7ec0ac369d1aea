/*
 * Builds the QML environment the tests run in: RegisterTypes puts the real control library, the
 * translator, the fakes found in the resource tree and the "KovTest" helper objects into the
 * process-wide QML type registry. The singleton providers run later, once per engine, and meet the
 * rest through function-local statics: the initial state of the fakes, their names and the
 * recorder of outside actions. SetInitialState therefore has to come before a fake is first used,
 * and RegisterTypes before QML that imports these modules is loaded. The helper objects let a test
 * see which addresses, connections and file openings its QML caused.
 */
#include "qml_harness.h"

#include "accessibility_probe.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTextLayout>
#include <QTextOption>
#include <QDirIterator>
#include <QFileInfo>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QUrl>
#include <QVariant>
#include <qqml.h>

#include "app/accessibility/quick_accessibility.h"
#include "modules/translation/cor_translator.h"
#include "utilities/common/qml_url_guard.h"
#include "utilities/helper/helper.h"
#include "utilities/helper/path_helper.h"
#include "utilities/platform/outside_actions.h"

namespace KOV::test {

namespace {

// Works as it stands for QDir; the loader puts "qrc" in front to make a QML URL of it.
const char kFakeRoot[] = ":/kov_test/fakes";

// Read when a fake is built, not when it is registered, so a new state reaches only fakes built
// afterwards.
QJsonObject& InitialState() {
  static QJsonObject state;
  return state;
}

QStringList& Fakes() {
  static QStringList names;
  return names;
}

// Null until RegisterTypes fills it, which is why the methods of OutsideRecorder test it first.
// Every engine's OutsideRecorder shows this one list, so clear() in one engine empties it for all.
std::shared_ptr<RecordingOutsideActions>& Recorder() {
  static std::shared_ptr<RecordingOutsideActions> recorder;
  return recorder;
}

}  // namespace

QStringList OutsideRecorder::urls() const {
  QStringList opened;
  if (!Recorder()) return opened;
  for (const auto& action : Recorder()->actions()) {
    if (action.kind == RecordingOutsideActions::Action::OpenUrl) opened << action.target;
  }
  return opened;
}

void OutsideRecorder::clear() {
  if (Recorder()) Recorder()->clear();
}

namespace {

// Closes every connection of server once its first bytes arrived (a client that gets an answer
// of no kind gives up at once); counted, when given, goes up by one for each connection.
void DropConnections(QTcpServer& server, int* counted) {
  QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, counted]() {
    // One signal can stand for several waiting connections, so the queue is emptied each time.
    // Counting happens here, before any bytes arrive, so a client that connects and sends nothing
    // still counts.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      if (counted) ++*counted;
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket]() {
        socket->abort();
        socket->deleteLater();
      });
      // Covers a client that leaves without sending. After abort() this asks for deletion a second
      // time, which Qt allows.
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

// Port 0 lets the system choose a free port. Later calls find the server listening and return the
// same port; if listening fails, the result is 0.
int Listen(QTcpServer& server) {
  if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0)) {
    qWarning("probe: cannot listen: %s", qPrintable(server.errorString()));
  }
  return server.serverPort();
}

}  // namespace

OutsideProbe::OutsideProbe(QObject* parent) : QObject(parent) {
  DropConnections(server_, &connections_);
  DropConnections(barrier_, nullptr);
}

// Members go in reverse order of declaration, so the open counter ends before dir_ removes the
// folder with the picture.
OutsideProbe::~OutsideProbe() = default;

int OutsideProbe::port() { return Listen(server_); }

int OutsideProbe::barrierPort() { return Listen(barrier_); }

QString OutsideProbe::pictureFile() {
  const QString path = dir_.filePath(QStringLiteral("picture.png"));
  if (!QFileInfo::exists(path)) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(path, "PNG");
    // Made only after the picture is saved, so writing the file is not counted. Later calls find
    // the file and leave the counter and its count alone.
    opens_ = std::make_unique<FileOpenCounter>(path);
    if (!opens_->watching()) qWarning("probe: cannot watch %s", qPrintable(path));
  }
  return path;
}

int OutsideProbe::fileOpens() { return opens_ ? opens_->opens() : 0; }

void OutsideProbe::translate(const QString& key, const QString& text) {
  const QString path = dir_.filePath(QStringLiteral("translation.json"));
  QSaveFile file(path);
  QJsonObject entries;
  entries.insert(key, text);
  // QSaveFile puts the file in place only at commit(), so load() below must come after it. When a
  // step fails, the previous file stays and the translator is not touched.
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(entries).toJson()) < 0 || !file.commit()) {
    qWarning("probe: cannot write %s", qPrintable(path));
    return;
  }
  CorTranslator::GetInstance()->load(path);
  emit CorTranslator::GetInstance()->languageChanged();
}

void OutsideProbe::restoreTranslations() {
  CorTranslator::GetInstance()->load(Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
  emit CorTranslator::GetInstance()->languageChanged();
}

namespace {

// Creates the fake from its QML file in this engine and applies its initial state.
QObject* CreateFake(QQmlEngine* engine, const QUrl& url, const QString& uri, const QString& name) {
  // A qrc URL loads synchronously, so create() can follow at once.
  QQmlComponent component(engine, url);
  QObject* fake = component.create();
  if (!fake) {
    qWarning("fake %s: %s", qPrintable(url.toString()), qPrintable(component.errorString()));
    return nullptr;
  }
  // The qualified key wins: for module KOV and name Foo, "KOV.Foo" is tried first and plain "Foo"
  // only if that is absent. A fake of another module is found by its qualified key alone.
  QJsonValue state = InitialState().value(uri + QLatin1Char('.') + name);
  if (state.isUndefined() && uri == QLatin1String("KOV")) state = InitialState().value(name);
  if (state.isObject()) {
    // A function written in QML takes its arguments as QVariant, hence the wrapped map.
    QMetaObject::invokeMethod(fake, "applyState", Q_ARG(QVariant, state.toObject().toVariantMap()));
  }
  // Made by C++, the object would be the caller's: hand it to the engine, which deletes it.
  QJSEngine::setObjectOwnership(fake, QJSEngine::JavaScriptOwnership);
  return fake;
}

}  // namespace

QList<int> TextLines::lineStarts(QObject* text) const {
  QList<int> starts;
  if (!text) return starts;
  // The width left for text: a width of 100 with paddings of 10 and 10 gives 80.
  const qreal width = text->property("width").toReal() - text->property("leftPadding").toReal() -
                      text->property("rightPadding").toReal();
  // Text's wrap modes are QTextOption's.
  QTextOption option;
  option.setWrapMode(static_cast<QTextOption::WrapMode>(text->property("wrapMode").toInt()));
  QString content = text->property("text").toString();
  // QTextLayout lays out one paragraph and breaks at a line separator, not at '\n'. One character
  // replaces one character, so positions still fit the item's own text.
  content.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(content, text->property("font").value<QFont>());
  layout.setTextOption(option);
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width decides how much text this line takes, so it must be set before the next
    // createLine(). With room to spare, "ab\ncd" gives lines at 0 and 3, and only 3 is reported.
    line.setLineWidth(width);
    if (line.textStart() > 0) starts << line.textStart();
  }
  layout.endLayout();
  return starts;
}

void QmlHarness::RegisterTypes() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The style has to be chosen before any QML that imports Quick Controls is loaded.
  QQuickStyle::setStyle(QStringLiteral("Basic"));  // as the program sets it
  InstallQuickAccessibility();                      // as the program does

  // Nothing leaves the process: addresses opened from QML reach the recorder.
  Recorder() = std::make_shared<RecordingOutsideActions>();
  OutsideActions::setInstance(Recorder());
  qmlRegisterSingletonType<OutsideRecorder>("KovTest", 1, 0, "Outside",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new OutsideRecorder; });
  qmlRegisterSingletonType<OutsideProbe>("KovTest", 1, 0, "Probe",
                                         [](QQmlEngine*, QJSEngine*) -> QObject* { return new OutsideProbe; });
  qmlRegisterSingletonType<AccessibilityProbe>(
      "KovTest", 1, 0, "Accessibility", [](QQmlEngine*, QJSEngine*) -> QObject* { return new AccessibilityProbe; });
  qmlRegisterSingletonType<TextLines>("KovTest", 1, 0, "TextLines",
                                      [](QQmlEngine*, QJSEngine*) -> QObject* { return new TextLines; });

  // Part of the composition root's table, in its order.
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorUI.qml")), "CorUI", 1, 0, "CorUI");
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorIcon.qml")), "CorIcon", 1, 0,
                           "CorIcon");
  qmlRegisterSingletonType<CorTranslator>("Corva.ts", 1, 0, "CorvaTS", [](QQmlEngine*, QJSEngine*) -> QObject* {
    CorTranslator* translator = CorTranslator::GetInstance();
    // The translator is shared by all engines; without this an engine could delete it on shutdown
    // while others still use it.
    QJSEngine::setObjectOwnership(translator, QJSEngine::CppOwnership);
    return translator;
  });
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorTranslation.qml")), "CorTS", 1, 0,
                           "TS");

  // Each folder here is one module and its name is the URI: KOV/Foo.qml becomes singleton Foo of
  // module KOV, loaded from qrc:/kov_test/fakes/KOV/Foo.qml.
  QDirIterator modules(QString::fromLatin1(kFakeRoot), QDir::Dirs | QDir::NoDotAndDotDot);
  while (modules.hasNext()) {
    const QString moduleDir = modules.next();
    const QByteArray uri = QFileInfo(moduleDir).fileName().toUtf8();
    const QStringList singletons = QDir(moduleDir).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    for (const QString& file : singletons) {
      const QString name = QFileInfo(file).completeBaseName();
      const QUrl url(QStringLiteral("qrc") + moduleDir + QLatin1Char('/') + file);
      const QString uriText = QString::fromUtf8(uri);
      // The provider runs long after this loop has moved on, so it captures its strings by value.
      qmlRegisterSingletonType<QObject>(uri.constData(), 1, 0, name.toUtf8().constData(),
                               [url, uriText, name](QQmlEngine* engine, QJSEngine*) -> QObject* {
                                 return CreateFake(engine, url, uriText, name);
                               });
      Fakes().append(uriText + QLatin1Char('.') + name);
    }
    // A module without a types folder gives an empty list. The engine creates these types itself,
    // not through CreateFake, so they get no initial state although their names are listed too.
    const QStringList types =
        QDir(moduleDir + QStringLiteral("/types")).entryList({QStringLiteral("*.qml")}, QDir::Files, QDir::Name);
    for (const QString& file : types) {
      const QString name = QFileInfo(file).completeBaseName();
      qmlRegisterType(QUrl(QStringLiteral("qrc") + moduleDir + QStringLiteral("/types/") + file), uri.constData(), 1,
                      0, name.toUtf8().constData());
      Fakes().append(QString::fromUtf8(uri) + QLatin1Char('.') + name);
    }
  }

  CorTranslator::GetInstance()->load(Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
}

void QmlHarness::GuardEngine(QQmlEngine& engine) {
  // One guard serves every engine. Its folders are fixed at the first call, so a later change of
  // the cache folder does not reach it.
  static QmlUrlGuard guard({PathHelper::GetScreenShotCacheDir(), QStringLiteral(KOV_QML_TEST_SOURCE_DIR)});
  guard.Install(engine);
}

QStringList QmlHarness::FakeNames() { return Fakes(); }

// Replaces the whole state rather than merging; an empty object clears it.
void QmlHarness::SetInitialState(const QJsonObject& state) { InitialState() = state; }

}  // namespace KOV::test
