// One replaceable interface for every action that reaches outside the process: opening a web
// address or a file with the desktop's handler, revealing a folder in the file manager,
// restarting the computer and showing a modal alert. The product uses the desktop
// implementation; tests install a recorder so that nothing leaves the process.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "kov_build_config.h"

class QDBusConnection;
class QObject;

namespace KOV {

// A modal alert described by translation keys: the message, the informative text and the
// buttons in the order they are offered (the first one is the default).
struct ModalAlert {
  QString messageKey;
  QString informativeKey;
  QStringList buttonKeys;
};

class OutsideActions {
 public:
  virtual ~OutsideActions() = default;

  // Opens a web address with the desktop's default handler; true when the desktop accepted it.
  virtual bool openUrl(const QUrl& url) = 0;
  // Opens a local file with its default application; false for an empty path. True only says
  // that the desktop took the request: it may still find no application for the file.
  virtual bool openFile(const QString& path) = 0;
  // Asks, without blocking, whether the desktop has a default application for the file's type.
  // `done` runs later from the context's event loop (never before this call returns), and not at
  // all when the context is destroyed first.
  virtual void queryFileHandler(const QString& path, QObject* context, std::function<void(bool)> done) = 0;
  // Shows a folder in the file manager; true when the request was issued.
  virtual bool revealFolder(const QString& path) = 0;
  // Asks the system to restart the computer; 0 when the request was sent, otherwise an error.
  virtual int rebootComputer() = 0;
  // Runs a modal alert on the GUI thread; returns the index of the chosen button, -1 when the
  // alert was closed without one or could not be shown.
  virtual int runModalAlert(const ModalAlert& alert) = 0;

  // The process-wide implementation: the installed one, else the desktop implementation.
  // Replace it only on the GUI thread while no call is running.
  static OutsideActions& instance();
  // Installs a replacement (null restores the desktop implementation). While a replacement is
  // installed, web and file addresses that QML opens with Qt.openUrlExternally reach it too.
  static void setInstance(std::shared_ptr<OutsideActions> actions);

  // Turns an alert's translation keys into texts (identity until the translator is set).
  static void setTextTranslator(std::function<QString(const QString&)> translator);
  static QString translate(const QString& key);
};

// The desktop implementation: QDesktopServices for addresses and files, xdg-mime for the file
// handler query, the file manager's D-Bus interface for revealing folders, a QMessageBox for
// alerts. Restarting is refused.
class DesktopOutsideActions : public OutsideActions {
 public:
  using BusProvider = std::function<QDBusConnection()>;

  // `bus` gives the D-Bus connection used to reach the file manager (the session bus by default).
  explicit DesktopOutsideActions(BusProvider bus = {});

  bool openUrl(const QUrl& url) override;
  bool openFile(const QString& path) override;
  void queryFileHandler(const QString& path, QObject* context, std::function<void(bool)> done) override;
  bool revealFolder(const QString& path) override;
  int rebootComputer() override;
  int runModalAlert(const ModalAlert& alert) override;

 private:
  BusProvider bus_;
};

#if KOV_TEST_SEAMS
// Records every action instead of performing it; answers with scripted results.
class RecordingOutsideActions : public OutsideActions {
 public:
  struct Action {
    enum Kind { OpenUrl, OpenFile, RevealFolder, RebootComputer, RunModalAlert, QueryFileHandler };
    Kind kind;
    QString target;    // the address or path; empty for restart and alerts
    ModalAlert alert;  // for RunModalAlert
  };

  bool openUrl(const QUrl& url) override;
  bool openFile(const QString& path) override;
  // Answers with the scripted handler answer (true unless set), queued to the context.
  void queryFileHandler(const QString& path, QObject* context, std::function<void(bool)> done) override;
  bool revealFolder(const QString& path) override;
  int rebootComputer() override;
  int runModalAlert(const ModalAlert& alert) override;

  std::vector<Action> actions() const;
  void clear();

  void setOpenResult(bool result);
  void setFileHandlerAnswer(bool hasHandler);
  void setRebootResult(int result);
  void setAlertAnswer(int buttonIndex);

 private:
  void record(Action action);

  mutable std::mutex mutex_;
  std::vector<Action> actions_;
  bool open_result_ = true;
  bool file_handler_answer_ = true;
  int reboot_result_ = -1;
  int alert_answer_ = 0;
};
#endif

}  // namespace KOV
