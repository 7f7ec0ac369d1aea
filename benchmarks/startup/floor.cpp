// The start-up floor: a tray icon and a 20-line QML window, nothing else. The start-up benchmark
// compares the application's start with this program's; it prints "end load qml" like the
// application once the window's QML is loaded.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QQmlApplicationEngine>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);

  QPixmap pixmap(22, 22);
  pixmap.fill(Qt::white);
  QSystemTrayIcon tray{QIcon(pixmap)};
  tray.show();

  QQmlApplicationEngine engine;
  engine.load(QUrl(QStringLiteral("qrc:/floor.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  std::fputs("end load qml\n", stderr);
  std::fflush(stderr);
  return QApplication::exec();
}
