// KOV::ClientUpgradeViewModel: the controller's own upgrade in front of QML ("AppUpgradeTask"):
// forwards the client task's values and change signals, turns QML calls into task operations,
// and hands a stored package to the desktop's application for it and quits, or, when the desktop
// has none, shows where the package was saved and keeps running.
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
  // The stored package's path once the desktop had no application to open it; empty otherwise.
  Q_PROPERTY(QString savedPackagePath READ savedPackagePath NOTIFY savedPackagePathChanged)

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
  QString savedPackagePath() const;

  Q_INVOKABLE void downloadClient();
  Q_INVOKABLE void cancleloadTask();
  // Asks the desktop whether an application opens the stored installer; with one, hands the
  // package to it and quits once the hand-over started. Without one (or when the desktop
  // refuses it) the application keeps running: savedPackagePath names the package and its
  // folder is shown. A missing or empty package leaves the application running in
  // DownloadFailed.
  Q_INVOKABLE void installClient();
  // Shows the folder of the saved package in the file manager (nothing when none was saved).
  Q_INVOKABLE void openPackageFolder();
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
  void savedPackagePathChanged();

 private:
  void OnFileHandlerAnswer(const QString& path, bool hasHandler);
  void SetSavedPackagePath(const QString& path);

  ClientUpgradeTask* task_;  // child of this object
  QString savedPackagePath_;
  bool askingForHandler_ = false;  // a file handler query runs
};

}  // namespace KOV
