// Test support for QML: registers the real control library and translator the way the
// composition root does, and the fake singletons of tests/qml/fakes through per-engine
// providers; fakes take their initial state from a JSON object (used by the page viewer).
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

class QQmlEngine;

namespace KOV::test {

// The QML singleton "KovTest" Outside: the addresses the QML opened (Qt.openUrlExternally), in
// order, as the process-wide recorder of outside actions holds them.
class OutsideRecorder : public QObject {
  Q_OBJECT
 public:
  Q_INVOKABLE QStringList urls() const;
  Q_INVOKABLE void clear();
};

class QmlHarness {
 public:
  QmlHarness() = delete;

  // Sets the Quick style "Basic" (as the program does) and registers, once per process:
  //   "CorUI" CorUI, "CorIcon" CorIcon, "CorTS" TS: the control library's composite singletons;
  //   "Corva.ts" CorvaTS: the process-wide KOV::CorTranslator (owned by the program);
  //   for every fakes/<URI>/<Name>.qml: the singleton <Name> of module <URI> 1.0, one instance
  //   per engine; for every fakes/<URI>/types/<Name>.qml: the creatable type <Name>;
  //   "KovTest" Outside: the addresses opened so far (Outside.urls(), Outside.clear()). Every
  //   outside action goes to a recorder, so Qt.openUrlExternally opens nothing.
  // Then loads the shipped English translation, as the program does at start.
  static void RegisterTypes();

  // The registered fakes as "<URI>.<Name>".
  static QStringList FakeNames();

  // Initial state of the fakes of engines created from now on: { "<Name>": { property: value } }
  // (module KOV) or { "<URI>.<Name>": {...} }. Applied through the fake's applyState().
  static void SetInitialState(const QJsonObject& state);
};

}  // namespace KOV::test
