// Qt Quick Test runner for the QML tests: the real control library and translator, and the fake
// singletons, registered as the composition root would. Each test group runs it with -input <dir>.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest/quicktest.h>

#include "harness/qml_harness.h"

class Setup : public QObject {
  Q_OBJECT

 public slots:
  // The harness also sends every outside action (Qt.openUrlExternally included) to its recorder,
  // never to the desktop.
  void applicationAvailable() { KOV::test::QmlHarness::RegisterTypes(); }
  // The program's URL guard, as the program installs it on its engine.
  void qmlEngineAvailable(QQmlEngine* engine) { KOV::test::QmlHarness::GuardEngine(*engine); }
  // The last test file's window releases its scene-graph textures by deferred deletion; no event
  // loop runs after it, so run those deletions here.
  void cleanupTestCase() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

QUICK_TEST_MAIN_WITH_SETUP(kov_qml, Setup)

#include "main.moc"
