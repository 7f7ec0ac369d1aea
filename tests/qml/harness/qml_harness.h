// Test support for QML: registers the real control library and translator the way the
// composition root does, and the fake singletons of tests/qml/fakes through per-engine
// providers; fakes take their initial state from a JSON object (used by the page viewer).
#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

#include "support/file_open_counter.h"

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

// The QML singleton "KovTest" Probe: what the QML reached outside the process. A listener on
// 127.0.0.1 that counts every connection it gets (plain requests and TLS greetings alike), a
// second listener that counts nothing (for a barrier request whose failure shows that the
// requests made before it have been made), both closing every connection after its first bytes;
// a picture file whose openings are counted (inotify), and translated texts put in as if a
// downloaded translation held them.
class OutsideProbe : public QObject {
  Q_OBJECT
 public:
  explicit OutsideProbe(QObject* parent = nullptr);
  ~OutsideProbe() override;

  // The counting listener's port (it listens from the first call on).
  Q_INVOKABLE int port();
  // Connections to port() so far, whatever they sent.
  Q_INVOKABLE int connections() const { return connections_; }
  // The port of the listener that counts nothing.
  Q_INVOKABLE int barrierPort();
  // Absolute path of a small PNG file in a folder of its own; its openings are counted from now.
  Q_INVOKABLE QString pictureFile();
  // Openings of pictureFile() so far.
  Q_INVOKABLE int fileOpens();
  // The translator shows text for key, as a loaded translation file would make it.
  Q_INVOKABLE void translate(const QString& key, const QString& text);
  // The shipped English texts again.
  Q_INVOKABLE void restoreTranslations();

 private:
  QTcpServer server_;
  QTcpServer barrier_;
  QTemporaryDir dir_;
  int connections_ = 0;
  std::unique_ptr<FileOpenCounter> opens_;
};

// The QML singleton "KovTest" TextLines: where the lines of a Text item begin, from a text layout
// of the item's text, font, inner width and wrap mode (what the Text item lays out itself).
class TextLines : public QObject {
  Q_OBJECT
 public:
  // The positions in the text at which the second and later lines begin.
  Q_INVOKABLE QList<int> lineStarts(QObject* text) const;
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
  //   outside action goes to a recorder, so Qt.openUrlExternally opens nothing;
  //   "KovTest" Probe: an OutsideProbe per engine;
  //   "KovTest" Accessibility: an AccessibilityProbe per engine.
  //   "KovTest" TextLines: the line starts of Text items.
  // Then loads the shipped English translation, as the program does at start.
  static void RegisterTypes();

  // Installs the program's QML URL guard on engine, with the screenshot folder and the QML test
  // sources (the tests' pictures) as its picture folders.
  static void GuardEngine(QQmlEngine& engine);

  // The registered fakes as "<URI>.<Name>".
  static QStringList FakeNames();

  // Initial state of the fakes of engines created from now on: { "<Name>": { property: value } }
  // (module KOV) or { "<URI>.<Name>": {...} }. Applied through the fake's applyState().
  static void SetInitialState(const QJsonObject& state);
};

}  // namespace KOV::test
