/*
 * Carries out requests that leave the process, such as opening addresses, files and folders or
 * showing alerts, or only records them when test seams are built in. Callers fetch the current
 * implementation through `OutsideActions::instance()`, which prefers an installed replacement and
 * otherwise uses one shared desktop object. A single registry holds the replacement, the text
 * translator and a router that feeds `QDesktopServices` requests to the replacement. Registry
 * state other than the router is read and written under its mutex, and foreign code such as the
 * translator or Qt's handler functions runs with that mutex released.
 */
#include "utilities/platform/outside_actions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <utility>

#include "utilities/log/llog.h"
#include "utilities/platform/file_handler_query.h"

namespace KOV {
namespace {

constexpr char kFileManagerService[] = "org.freedesktop.FileManager1";
constexpr char kFileManagerPath[] = "/org/freedesktop/FileManager1";
constexpr char kFileManagerInterface[] = "org.freedesktop.FileManager1";
// Bounds the wait for the file manager's reply; when it runs out the call ends as an error, which
// triggers the fallback in `revealFolder`.
constexpr int kFileManagerTimeoutMs = 5000;

// Addresses QML may hand to Qt.openUrlExternally.
const char* const kRoutedSchemes[] = {"http", "https", "file", "mailto"};

// Receives the addresses QDesktopServices::openUrl is asked to open while a replacement is
// installed, and hands them to it.
class UrlRouter : public QObject {
  Q_OBJECT
 public slots:
  // `QDesktopServices` calls this by name, so it has to stay a slot known to moc. File addresses
  // become plain paths, the form a direct `openFile` caller passes; web and mailto addresses go on
  // unchanged.
  void handleUrl(const QUrl& url) {
    if (url.isLocalFile()) {
      OutsideActions::instance().openFile(url.toLocalFile());
    } else {
      OutsideActions::instance().openUrl(url);
    }
  }
};

// The mutex guards `installed` and `translator`.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<OutsideActions> installed;
  std::function<QString(const QString&)> translator;
  std::unique_ptr<UrlRouter> router;  // touched only on the GUI thread
};

Registry& registry() {
  static Registry r;
  return r;
}

// An address fit for a log line: no user information, query or fragment.
std::string LoggableUrl(const QUrl& url) {
  return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toStdString();
}

// While the router is installed, addresses with a routed scheme go to the replacement from here
// too, not to the desktop.
bool OpenWithDesktop(const QUrl& url) {
  const bool ok = QDesktopServices::openUrl(url);
  if (!ok) LOG(WARNING) << "the desktop could not open " << LoggableUrl(url);
  return ok;
}

}  // namespace

OutsideActions& OutsideActions::instance() {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The reference does not share ownership: the object lives only as long as the registry or
    // another holder keeps its `shared_ptr`.
    if (r.installed) return *r.installed;
  }
  static DesktopOutsideActions desktop;
  return desktop;
}

void OutsideActions::setInstance(std::shared_ptr<OutsideActions> actions) {
  Registry& r = registry();
  // Noted before the move below, which leaves `actions` null.
  const bool replacing = static_cast<bool>(actions);
  // Declared outside the locked block so that the old implementation is released after the mutex
  // is free; its destructor may then use the registry.
  std::shared_ptr<OutsideActions> previous;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    previous = std::exchange(r.installed, std::move(actions));
  }
  // QDesktopServices takes its own lock and calls the router under it: never call it while
  // holding ours.
  if (replacing && !r.router) {
    // One router serves successive replacements, because it looks up `instance()` for every
    // address. Swapping one replacement for another therefore skips both branches.
    r.router = std::make_unique<UrlRouter>();
    for (const char* scheme : kRoutedSchemes) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), r.router.get(), "handleUrl");
    }
  } else if (!replacing && r.router) {
    // Handlers are removed before the router is destroyed, so `QDesktopServices` is not left
    // pointing at it. The same scheme table drives both loops.
    for (const char* scheme : kRoutedSchemes) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    r.router.reset();
  }
}

void OutsideActions::setTextTranslator(std::function<QString(const QString&)> translator) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.translator = std::move(translator);
}

QString OutsideActions::translate(const QString& key) {
  // The function is copied under the lock and called after it, so a translator may itself use the
  // registry without deadlocking.
  std::function<QString(const QString&)> translator;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    translator = r.translator;
  }
  return translator ? translator(key) : key;
}

DesktopOutsideActions::DesktopOutsideActions(BusProvider bus) : bus_(std::move(bus)) {}

bool DesktopOutsideActions::openUrl(const QUrl& url) {
  if (!url.isValid() || url.isEmpty()) {
    LOG(WARNING) << "not a valid address to open";
    return false;
  }
  return OpenWithDesktop(url);
}

bool DesktopOutsideActions::openFile(const QString& path) {
  if (path.isEmpty()) {
    LOG(WARNING) << "no file to open";
    return false;
  }
  // A relative path is resolved against the working directory. `fromLocalFile` treats the text as
  // a path, so a name like "a#1.pdf" keeps its "#1" instead of losing it to a fragment.
  return OpenWithDesktop(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

void DesktopOutsideActions::queryFileHandler(const QString& path, QObject* context, std::function<void(bool)> done) {
  FileHandlerQuery::Start(QFileInfo(path).absoluteFilePath(), context, std::move(done));
}

bool DesktopOutsideActions::revealFolder(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isDir()) {
    LOG(WARNING) << "folder to reveal not found: " << path.toStdString();
    return false;
  }
  const QUrl folder = QUrl::fromLocalFile(info.absoluteFilePath());
  // The provider is asked on each call; without one the session bus is used.
  const QDBusConnection bus = bus_ ? bus_() : QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    LOG(WARNING) << "no session bus to reach the file manager, opening the folder instead";
    return OpenWithDesktop(folder);
  }

  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kFileManagerService),
                                                     QString::fromLatin1(kFileManagerPath),
                                                     QString::fromLatin1(kFileManagerInterface),
                                                     QStringLiteral("ShowItems"));
  // `ShowItems` takes a list of URIs and a startup id. The URI is percent-encoded, so a folder "my
  // docs" is sent as "my%20docs".
  call << QStringList{QString::fromUtf8(folder.toEncoded())} << QString();
  // Asynchronous, so that a slow or missing file manager never holds up the GUI thread.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerTimeoutMs), QCoreApplication::instance());
  // Runs after `revealFolder` has returned true, so a failure here reaches the log and the
  // fallback but not the caller. The folder is captured by value for that reason.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
    if (finished->isError()) {
      LOG(WARNING) << "the file manager did not show the folder (" << finished->error().name().toStdString()
                   << "), opening it instead";
      OpenWithDesktop(folder);
    }
    finished->deleteLater();
  });
  return true;
}

int DesktopOutsideActions::rebootComputer() {
  LOG(WARNING) << "computer restart is not supported on this platform";
  // Non-zero tells the caller that no restart request was sent.
  return -1;
}

int DesktopOutsideActions::runModalAlert(const ModalAlert& alert) {
  // The cast yields null when there is no application object or it is not a `QApplication`, which
  // widgets need.
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app) {
    LOG(ERROR) << "an alert needs the widget application";
    return -1;
  }
  if (QThread::currentThread() != app->thread()) {
    LOG(ERROR) << "an alert can only run on the GUI thread";
    return -1;
  }

  QMessageBox box;
  box.setText(translate(alert.messageKey));
  box.setInformativeText(translate(alert.informativeKey));
  // Translations are data: markup in them shows as it is and loads nothing. The box passes its
  // format on to the message label only, so every label is set once both exist.
  box.setTextFormat(Qt::PlainText);
  for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  // Keeps the buttons in key order, since the box may lay them out differently by role; the
  // returned index refers to this order.
  std::vector<QAbstractButton*> buttons;
  for (int i = 0; i < alert.buttonKeys.size(); ++i) {
    const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
    buttons.push_back(box.addButton(translate(alert.buttonKeys.at(i)), role));
  }
  if (!buttons.empty()) {
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
    // Escape or closing the window counts as the last button: with two keys the result is 1, with
    // a single key 0.
    box.setEscapeButton(buttons.back());
  }
  box.exec();

  const QAbstractButton* clicked = box.clickedButton();
  // With no keys the list is empty, so the loop finds nothing and the result is -1.
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == clicked) return static_cast<int>(i);
  }
  return -1;
}

#if KOV_TEST_SEAMS
// Takes the non-recursive mutex itself, so callers must not hold it; they lock again afterwards to
// read their scripted result.
void RecordingOutsideActions::record(Action action) {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.push_back(std::move(action));
}

bool RecordingOutsideActions::openUrl(const QUrl& url) {
  LOG(INFO) << "outside action recorded: open url " << LoggableUrl(url);
  // The record keeps the whole address, query included, while the log line above is shortened.
  record({Action::OpenUrl, url.toString(), {}});
  std::lock_guard<std::mutex> lock(mutex_);
  return open_result_;
}

bool RecordingOutsideActions::openFile(const QString& path) {
  LOG(INFO) << "outside action recorded: open file " << path.toStdString();
  record({Action::OpenFile, path, {}});
  std::lock_guard<std::mutex> lock(mutex_);
  return open_result_;
}

void RecordingOutsideActions::queryFileHandler(const QString& path, QObject* context,
                                                std::function<void(bool)> done) {
  LOG(INFO) << "outside action recorded: query file handler " << path.toStdString();
  record({Action::QueryFileHandler, path, {}});
  // The answer is fixed at the time of the query: a later `setFileHandlerAnswer` does not change
  // one already queued.
  bool answer = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    answer = file_handler_answer_;
  }
  QMetaObject::invokeMethod(
      context, [done = std::move(done), answer] { if (done) done(answer); }, Qt::QueuedConnection);
}

bool RecordingOutsideActions::revealFolder(const QString& path) {
  LOG(INFO) << "outside action recorded: reveal folder " << path.toStdString();
  record({Action::RevealFolder, path, {}});
  std::lock_guard<std::mutex> lock(mutex_);
  return open_result_;
}

int RecordingOutsideActions::rebootComputer() {
  LOG(INFO) << "outside action recorded: restart computer";
  record({Action::RebootComputer, {}, {}});
  std::lock_guard<std::mutex> lock(mutex_);
  return reboot_result_;
}

int RecordingOutsideActions::runModalAlert(const ModalAlert& alert) {
  LOG(INFO) << "outside action recorded: alert " << alert.messageKey.toStdString();
  record({Action::RunModalAlert, {}, alert});
  std::lock_guard<std::mutex> lock(mutex_);
  return alert_answer_;
}

// Returns a copy, so the caller can walk it while other threads go on recording.
std::vector<RecordingOutsideActions::Action> RecordingOutsideActions::actions() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return actions_;
}

// Drops the recorded actions only; scripted results stay as set.
void RecordingOutsideActions::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  actions_.clear();
}

// Shared by `openUrl`, `openFile` and `revealFolder`.
void RecordingOutsideActions::setOpenResult(bool result) {
  std::lock_guard<std::mutex> lock(mutex_);
  open_result_ = result;
}

void RecordingOutsideActions::setFileHandlerAnswer(bool hasHandler) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_handler_answer_ = hasHandler;
}

void RecordingOutsideActions::setRebootResult(int result) {
  std::lock_guard<std::mutex> lock(mutex_);
  reboot_result_ = result;
}

// Returned as given, without comparing it to the alert's buttons; -1 plays an alert closed without
// a choice.
void RecordingOutsideActions::setAlertAnswer(int buttonIndex) {
  std::lock_guard<std::mutex> lock(mutex_);
  alert_answer_ = buttonIndex;
}
#endif

}  // namespace KOV

#include "outside_actions.moc"
