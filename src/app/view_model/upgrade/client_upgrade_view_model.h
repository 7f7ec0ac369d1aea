// KOV::ClientUpgradeViewModel: the controller's own upgrade in front of QML ("AppUpgradeTask"):
// forwards the client task's values and change signals, turns QML calls into task operations,
// and installs a stored package by handing it to the desktop and quitting.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace KOV {

class ClientUpgradeTask;

class ClientUpgradeViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(int state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString curVersion READ curVersion NOTIFY curVersionChanged)
  Q_PROPERTY(QString updateVersion READ updateVersion NOTIFY updateVersionChanged)
  Q_PROPERTY(QString errorInfo READ errorInfo NOTIFY errorInfoChanged)
  Q_PROPERTY(bool importantUpdate READ importantUpdate NOTIFY importantUpdateChanged)
  Q_PROPERTY(QStringList updateNotes READ updateNotes NOTIFY updateNotesChanged)
  Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

 public:
  // Creates the task (which starts its version check at once) as this object's child.
  explicit ClientUpgradeViewModel(QObject* parent = nullptr);

  int state() const;
  QString curVersion() const;
  QString updateVersion() const;
  QString errorInfo() const;
  bool importantUpdate() const;
  QStringList updateNotes() const;
  double downloadProgress() const;

  Q_INVOKABLE void downloadClient();
  Q_INVOKABLE void cancleloadTask();
  // Opens the stored "CorvaneKov.pkg" with the desktop's handler and quits; a package that is
  // missing, empty or not opened leaves the application running in DownloadFailed.
  Q_INVOKABLE void installClient();
  // A new version check that leaves the state as it is until the result arrives.
  Q_INVOKABLE void checkNewByMnual();

  ClientUpgradeTask* task() const { return task_; }

 public slots:
  void checkNewVersion();

 signals:
  void stateChanged();
  void curVersionChanged();
  void updateVersionChanged();
  void errorInfoChanged();
  void downloadUrlChanged();  // never emitted
  void importantUpdateChanged();
  void updateNotesChanged();
  void downloadProgressChanged();
  void checkForcedUpgrade();

 private:
  ClientUpgradeTask* task_;  // child of this object
};

}  // namespace KOV
