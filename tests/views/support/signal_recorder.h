// SignalRecorder: the names of the signals an object emitted, in the order of emission, for the
// view-model tests of SetDevice (which emits every notification once, in a fixed order).
//   SignalRecorder rec(&vm);            // every signal of vm's own class
//   vm.SetDevice(device);
//   QCOMPARE(rec.names(), (QStringList{"speakerVolumeChanged", ...}));
#pragma once

#include <QObject>
#include <QStringList>

class SignalRecorder : public QObject {
  Q_OBJECT
 public:
  // Records the signals declared by the sender's own class (not those of QObject).
  explicit SignalRecorder(QObject* sender);

  QStringList names() const { return names_; }
  void clear() { names_.clear(); }
  int count(const QString& name) const { return static_cast<int>(names_.count(name)); }

 private slots:
  void hit();

 private:
  QObject* sender_;
  QStringList names_;
};
