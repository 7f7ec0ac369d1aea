// kov_page_viewer: loads one QML page with the test harness (real control library, fake
// singletons with a state from a JSON file) and writes a PNG of it. Meant for screenshots
// under Xvfb; windows with transparent parts are drawn over a solid backdrop.
//
//   kov_page_viewer <page.qml | qrc:/...> --out <file.png> [--state <file.json>] [--size WxH]
//                   [--backdrop #RRGGBB] [--wait ms] [--language <language key>]
//
// --wait is animation time: the capture comes after that many milliseconds' worth of frames.
//
// The state file: { "singletons": { "DeviceCommandModel": { "enableMicrophone": true } },
//                   "hover": ["objectName", ...], "language": "Chinese-Simplified",
//                   "size": [400, 300], "backdrop": "#3A3F44", "wait": 800 }
// Command-line options win over the file. "hover" items get a hover-enter event, so several
// controls can be shown hovered at once.
#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QFile>
#include <QFileInfo>
#include <QHoverEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

#include "harness/qml_harness.h"
#include "modules/translation/cor_translator.h"

namespace {

int Fail(const QString& message) {
  std::fprintf(stderr, "kov_page_viewer: %s\n", qPrintable(message));
  return 2;
}

// Searches the visual tree (items made by repeaters and loaders have no QObject parent there).
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = FindItem(child, name)) return found;
  }
  return nullptr;
}

// Hovers item and every descendant that takes hover events (the mouse areas of composite items).
// Controls test the event's position against their shape: it is given in item coordinates.
void SendHover(QQuickItem* item, bool top = true) {
  if (top || item->acceptHoverEvents()) {
    const QPointF centre(item->width() / 2, item->height() / 2);
    for (QEvent::Type type : {QEvent::HoverEnter, QEvent::HoverMove}) {
      QHoverEvent event(type, centre, item->mapToGlobal(centre), centre, Qt::NoModifier,
                        QPointingDevice::primaryPointingDevice());
      QCoreApplication::sendEvent(item, &event);
    }
  }
  for (QQuickItem* child : item->childItems()) SendHover(child, false);
}

}  // namespace

int main(int argc, char* argv[]) {
  QQuickWindow::setDefaultAlphaBuffer(true);
  QApplication app(argc, argv);

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Renders one QML page to a PNG."));
  parser.addHelpOption();
  parser.addPositionalArgument(QStringLiteral("page"), QStringLiteral("QML file or qrc: URL"));
  const QCommandLineOption outOption(QStringLiteral("out"), QStringLiteral("PNG to write"), QStringLiteral("file"));
  const QCommandLineOption stateOption(QStringLiteral("state"), QStringLiteral("JSON state file"),
                                       QStringLiteral("file"));
  const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("window size of an item page"),
                                      QStringLiteral("WxH"));
  const QCommandLineOption backdropOption(QStringLiteral("backdrop"), QStringLiteral("backdrop colour"),
                                          QStringLiteral("colour"));
  const QCommandLineOption waitOption(QStringLiteral("wait"), QStringLiteral("milliseconds before the capture"),
                                      QStringLiteral("ms"));
  const QCommandLineOption languageOption(QStringLiteral("language"), QStringLiteral("language key"),
                                          QStringLiteral("key"));
  parser.addOptions({outOption, stateOption, sizeOption, backdropOption, waitOption, languageOption});
  parser.process(app);
  if (parser.positionalArguments().size() != 1 || !parser.isSet(outOption)) parser.showHelp(2);

  QJsonObject state;
  if (parser.isSet(stateOption)) {
    QFile file(parser.value(stateOption));
    if (!file.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + file.fileName());
    QJsonParseError error{};
    state = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError) return Fail(QStringLiteral("state: ") + error.errorString());
  }
  const QString language = parser.isSet(languageOption) ? parser.value(languageOption)
                                                        : state.value(QStringLiteral("language")).toString();
  QColor backdrop(parser.isSet(backdropOption) ? parser.value(backdropOption)
                                               : state.value(QStringLiteral("backdrop")).toString(QStringLiteral("#3A3F44")));
  const int wait = parser.isSet(waitOption) ? parser.value(waitOption).toInt()
                                            : state.value(QStringLiteral("wait")).toInt(800);
  QSize size;
  if (parser.isSet(sizeOption)) {
    const QStringList parts = parser.value(sizeOption).split(QLatin1Char('x'));
    if (parts.size() == 2) size = QSize(parts[0].toInt(), parts[1].toInt());
  } else if (state.value(QStringLiteral("size")).isArray()) {
    const QJsonArray parts = state.value(QStringLiteral("size")).toArray();
    size = QSize(parts.at(0).toInt(), parts.at(1).toInt());
  }

  KOV::test::QmlHarness::RegisterTypes();
  KOV::test::QmlHarness::SetInitialState(state.value(QStringLiteral("singletons")).toObject());
  // The language's texts over English, its font and its direction, as at the program's start.
  if (!language.isEmpty()) KOV::CorTranslator::GetInstance()->LoadLanguage(language);

  // Keep the pointer out of the way: a real hover would undo the synthetic ones.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QCursor::setPos(screen, screen->geometry().bottomRight());
  }

  const QString page = parser.positionalArguments().first();
  const QUrl url = page.startsWith(QLatin1String("qrc:")) ? QUrl(page) : QUrl::fromLocalFile(QFileInfo(page).absoluteFilePath());
  QQmlEngine engine;
  KOV::test::QmlHarness::GuardEngine(engine);
  QQmlComponent component(&engine, url);
  std::unique_ptr<QObject> root(component.create());
  if (!root) return Fail(component.errorString());

  std::unique_ptr<QQuickWindow> ownWindow;
  QQuickWindow* window = qobject_cast<QQuickWindow*>(root.get());
  if (!window) {
    auto* item = qobject_cast<QQuickItem*>(root.get());
    if (!item) return Fail(QStringLiteral("the page is neither a Window nor an Item"));
    ownWindow = std::make_unique<QQuickWindow>();
    window = ownWindow.get();
    window->setColor(backdrop);
    item->setParentItem(window->contentItem());
    if (!size.isValid()) size = QSize(qMax(1, qCeil(item->width())), qMax(1, qCeil(item->height())));
  }
  if (size.isValid()) window->resize(size);
  window->setPosition(0, 0);
  window->show();

  for (const QJsonValue& name : state.value(QStringLiteral("hover")).toArray()) {
    if (QQuickItem* item = FindItem(window->contentItem(), name.toString())) {
      SendHover(item);
    } else {
      std::fprintf(stderr, "kov_page_viewer: no item named %s\n", qPrintable(name.toString()));
    }
  }

  // Scene-graph animations (and QML timers) advance one frame interval per rendered frame, not by
  // the wall clock: keep frames coming and capture once `wait` milliseconds of frames are drawn.
  int result = 0;
  int frames = 0;
  const int framesNeeded = qMax(2, qCeil(wait / 16.0));
  bool captured = false;
  auto capture = [&] {
    if (captured) return;
    captured = true;
    const QImage shot = window->grabWindow();
    QImage out(shot.size(), QImage::Format_RGB32);
    out.setDevicePixelRatio(shot.devicePixelRatio());
    out.fill(backdrop);
    QPainter painter(&out);
    painter.drawImage(QPointF(0, 0), shot);
    painter.end();
    const QString path = parser.value(outOption);
    if (shot.isNull() || !out.save(path, "PNG")) result = Fail(QStringLiteral("cannot write ") + path);
    app.quit();
  };
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [&] {
        if (++frames >= framesNeeded) {
          capture();
        } else {
          window->update();
        }
      },
      Qt::QueuedConnection);
  QTimer::singleShot(60000, window, [&] {
    if (!captured) {
      result = Fail(QStringLiteral("no frames were drawn"));
      captured = true;
      app.quit();
    }
  });
  app.exec();
  return result;
}
