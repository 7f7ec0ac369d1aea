#include "app/view/systemtray/popup_input.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#endif

#include "utilities/log/llog.h"

namespace KOV {
namespace PopupInput {
namespace {

constexpr char kHolderName[] = "kovPopupInput";
// How often a menu asks again for a keyboard or pointer that another client holds as it opens.
constexpr int kRetryMs = 25;
// Longer than the toolkit waits for a focus-in before it takes a focus-out for the application's
// deactivation (100 ms on X11).
constexpr int kDeactivationWaitMs = 150;

std::function<qint64()>& Clock() {
  static std::function<qint64()> clock;
  return clock;
}

qint64 NowMs() {
  if (Clock()) return Clock()();
  static QElapsedTimer monotonic;
  if (!monotonic.isValid()) monotonic.start();
  return monotonic.elapsed();
}

// When one of the program's windows that had the focus last hid (on the clock above), if one did.
std::optional<qint64>& FocusedWindowHidAt() {
  static std::optional<qint64> at;
  return at;
}

#if QT_CONFIG(xcb)

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

xcb_window_t Root(xcb_connection_t* connection) {
  return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

xcb_atom_t ActiveWindowAtom(xcb_connection_t* connection) {
  static xcb_atom_t atom = XCB_ATOM_NONE;
  if (atom == XCB_ATOM_NONE) {
    const char name[] = "_NET_ACTIVE_WINDOW";
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (reply) atom = reply->atom;
    std::free(reply);
  }
  return atom;
}

// The window the window manager has made the active one (its _NET_ACTIVE_WINDOW), or none.
xcb_window_t ActiveWindow(xcb_connection_t* connection) {
  auto* reply = xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, Root(connection), ActiveWindowAtom(connection), XCB_ATOM_WINDOW, 0, 1), nullptr);
  xcb_window_t active = XCB_NONE;
  if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4) {
    std::memcpy(&active, xcb_get_property_value(reply), sizeof(active));
  }
  std::free(reply);
  return active;
}

// Whether the X window is one of the program's own windows.
bool IsProgramWindow(xcb_window_t id) {
  const QWindowList windows = QGuiApplication::allWindows();
  for (const QWindow* window : windows) {
    if (window->handle() && static_cast<xcb_window_t>(window->winId()) == id) return true;
  }
  return false;
}

bool Granted(xcb_grab_status_t status) { return status == XCB_GRAB_STATUS_SUCCESS; }

#endif

// Closes every open popup, the last opened first, and sends what their closing gave back (the
// grabs) to the X server at once, not when the thread next waits for events.
void CloseEveryPopup() {
  // Each close takes one popup off the application's list; a popup that refuses to close ends the loop.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->isVisible() || !popup->close()) break;
  }
#if QT_CONFIG(xcb)
  if (xcb_connection_t* connection = Connection()) xcb_flush(connection);
#endif
}

// What PopupInput keeps for one popup: whether the X server granted the keyboard and the pointer,
// when the popup opened, the retries while another client holds either, the window manager's
// active window as the popup opened and as last seen, and the look at the end of the opening
// grace. A child of the popup; gives everything back when the popup hides.
class Holder : public QObject {
 public:
  explicit Holder(QWidget* popup) : QObject(popup), popup_(popup) {
    setObjectName(QString::fromLatin1(kHolderName));
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &Holder::Retry);
    grace_end_.setSingleShot(true);
    grace_end_.setTimerType(Qt::PreciseTimer);
    connect(&grace_end_, &QTimer::timeout, this, &Holder::LookAgain);
    popup->installEventFilter(this);
  }
  ~Holder() override { Stop(); }

  static Holder* Of(const QWidget* popup) {
    return popup ? popup->findChild<Holder*>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly) : nullptr;
  }

  void Start();
  void Stop();
  bool holds() const { return keyboard_ && pointer_; }
  qint64 msOpen() const { return NowMs() - opened_; }
  bool withinGrace() const { return msOpen() < kOpeningGraceMs; }
#if QT_CONFIG(xcb)
  // The window manager's active window is now `active`; true when that is news (not the one seen last).
  bool ActiveWindowChanged(xcb_window_t active);
#endif
  // Closes the popup a moment later, unless it closed meanwhile.
  void CloseSoon();
  // The focus moved within the opening grace and the popup stayed open: it looks again as the
  // grace ends.
  void LookAgainAsGraceEnds();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == popup_ && event->type() == QEvent::Hide) Stop();
    return QObject::eventFilter(watched, event);
  }

 private:
  void TryGrabs();
  void Retry();
  void LookAgain();
  // Whether the window manager's active window is one the popup may stay open over: one of the
  // program's, or the one active as the popup opened; without one, whether the application is
  // the active one.
  bool ActiveWindowAllowsPopup() const;

  QWidget* popup_;
  QTimer retry_;
  QTimer grace_end_;
  qint64 opened_ = 0;
  bool keyboard_ = false;
  bool pointer_ = false;
  bool qt_pointer_dropped_ = false;
  bool closing_ = false;
  // The popup opened less than kRefocusAfterHideMs after one of the program's windows with the
  // focus hid: how long after, in milliseconds.
  std::optional<qint64> after_hide_;
#if QT_CONFIG(xcb)
  xcb_window_t active_ = XCB_NONE;
  xcb_window_t opened_active_ = XCB_NONE;
#endif
};

#if QT_CONFIG(xcb)

// Watches the window manager's active window for the program's open popup: another window becoming
// the active one is the user (or another program) turning elsewhere, also when none of the
// program's windows had the focus before (no deactivation then reaches the application). From its
// first popup on it follows the active window also while no popup is open, so that a popup takes
// the one active as the user opened it: a change that comes in while the popup opens (after the
// click, before the popup reads anything) counts as a change after the opening.
class FocusWatch : public QAbstractNativeEventFilter {
 public:
  // Installs the watch once; the active window as of the events handled so far.
  static xcb_window_t Install(xcb_connection_t* connection) {
    static FocusWatch* watch = nullptr;
    if (watch) return watch->seen_;
    watch = new FocusWatch;  // lives as long as the application
    watch->seen_ = ActiveWindow(connection);
    QCoreApplication::instance()->installNativeEventFilter(watch);
    // The toolkit listens to the root window's properties already; asked anyway, keeping its events.
    const xcb_window_t root = Root(connection);
    auto* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, root), nullptr);
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_PROPERTY_CHANGE)) {
      const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    }
    std::free(attributes);
    return watch->seen_;
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* connection = Connection();
    if (!connection || notify->window != Root(connection) || notify->atom != ActiveWindowAtom(connection)) return false;
    seen_ = ActiveWindow(connection);
    QWidget* popup = QApplication::activePopupWidget();
    Holder* holder = Holder::Of(popup);
    if (!holder || !popup->isVisible() || !holder->ActiveWindowChanged(seen_)) return false;
    if (StaysOpenAsFocusMoves(popup)) {
      LOG(INFO) << "another window became the active one right after the menu opened (" << holder->msOpen()
                << " ms): the menu stays open for now";
      return false;
    }
    holder->CloseSoon();
    return false;
  }

 private:
  xcb_window_t seen_ = XCB_NONE;
};

#endif

void Holder::CloseSoon() {
  if (closing_) return;
  closing_ = true;
  LOG(INFO) << "another window became the active one: the menu closes";
  // When one of the program's windows had the focus, the application's deactivation closes the
  // menu, and the program learns that it is no longer the active one: that goes first.
  QTimer::singleShot(kDeactivationWaitMs, this, [this]() {
    if (closing_ && popup_->isVisible()) popup_->close();
  });
}

void Holder::LookAgainAsGraceEnds() {
  if (!grace_end_.isActive()) grace_end_.start(static_cast<int>(qMax<qint64>(kOpeningGraceMs - msOpen(), 0)));
}

void Holder::LookAgain() {
  if (closing_ || !popup_->isVisible() || !holds()) return;
  if (withinGrace()) {
    // The timer does not fire early; a clock of a test can be behind it.
    grace_end_.start(kRetryMs);
    return;
  }
  if (after_hide_) {
    LOG(INFO) << "as the menu's opening grace ends: the focus moved within it, the menu having opened " << *after_hide_
              << " ms after one of the program's windows hid (the window manager's refocus): the menu stays open";
    return;
  }
  if (ActiveWindowAllowsPopup()) {
    LOG(INFO) << "as the menu's opening grace ends, the active window is the program's or the one active as the menu "
                 "opened: the menu stays open";
    return;
  }
  LOG(INFO) << "as the menu's opening grace ends, another window is the active one: the menu closes";
  CloseEveryPopup();
}

bool Holder::ActiveWindowAllowsPopup() const {
#if QT_CONFIG(xcb)
  if (xcb_connection_t* connection = Connection()) {
    const xcb_window_t active = ActiveWindow(connection);
    if (active != XCB_NONE) return active == opened_active_ || IsProgramWindow(active);
  }
#endif
  return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void Holder::Start() {
  Stop();
  opened_ = NowMs();
  closing_ = false;
  after_hide_.reset();
  if (const std::optional<qint64>& hid = FocusedWindowHidAt(); hid && opened_ - *hid < kRefocusAfterHideMs) {
    after_hide_ = opened_ - *hid;
  }
#if QT_CONFIG(xcb)
  xcb_connection_t* connection = Connection();
  if (!connection || !popup_->isVisible() || !popup_->windowHandle()) return;
  active_ = FocusWatch::Install(connection);
  opened_active_ = active_;
  TryGrabs();
  if (holds()) return;
  LOG(INFO) << "another application holds the " << (keyboard_ ? "pointer" : pointer_ ? "keyboard" : "keyboard and the pointer")
            << " as the menu opens: asking again";
  retry_.start();
#endif
}

void Holder::Stop() {
  retry_.stop();
  grace_end_.stop();
#if QT_CONFIG(xcb)
  xcb_connection_t* connection = Connection();
  if (connection && (keyboard_ || pointer_)) {
    if (keyboard_) xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    if (pointer_) xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_flush(connection);
  }
#endif
  keyboard_ = false;
  pointer_ = false;
  qt_pointer_dropped_ = false;
}

void Holder::TryGrabs() {
#if QT_CONFIG(xcb)
  xcb_connection_t* connection = Connection();
  if (!connection) return;
  const auto window = static_cast<xcb_window_t>(popup_->winId());
  if (!keyboard_) {
    auto* reply = xcb_grab_keyboard_reply(
        connection, xcb_grab_keyboard(connection, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    keyboard_ = reply && Granted(static_cast<xcb_grab_status_t>(reply->status));
    std::free(reply);
  }
  if (!pointer_) {
    // The toolkit grabbed the pointer for the popup through XInput 2 without reading the answer;
    // a grab of this client through that extension refuses a core one, so it goes first.
    if (!qt_pointer_dropped_) {
      popup_->windowHandle()->setMouseGrabEnabled(false);
      qt_pointer_dropped_ = true;
    }
    const uint16_t events = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                            XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                            XCB_EVENT_MASK_LEAVE_WINDOW | XCB_EVENT_MASK_POINTER_MOTION;
    auto* reply = xcb_grab_pointer_reply(connection,
                                         xcb_grab_pointer(connection, 0, window, events, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                         nullptr);
    pointer_ = reply && Granted(static_cast<xcb_grab_status_t>(reply->status));
    std::free(reply);
  }
#endif
}

void Holder::Retry() {
  if (!popup_->isVisible()) {
    Stop();
    return;
  }
  TryGrabs();
  if (holds()) {
    retry_.stop();
    LOG(INFO) << "the menu holds the keyboard and the pointer " << msOpen() << " ms after it opened";
    return;
  }
  if (withinGrace()) return;
  retry_.stop();
  if (!pointer_) {
    LOG(WARNING) << "another application holds the pointer: the menu closes";
    Stop();
    popup_->close();
    return;
  }
  LOG(WARNING) << "another application holds the keyboard: the menu takes the pointer alone";
}

#if QT_CONFIG(xcb)
bool Holder::ActiveWindowChanged(xcb_window_t active) {
  if (active == active_) return false;
  active_ = active;
  return true;
}
#endif

}  // namespace

void Hold(QWidget* popup) {
  if (!popup) return;
  Holder* holder = Holder::Of(popup);
  if (!holder) holder = new Holder(popup);
  holder->Start();
}

void Release(QWidget* popup) {
  if (Holder* holder = Holder::Of(popup)) holder->Stop();
}

bool Holds(const QWidget* popup) {
  const Holder* holder = Holder::Of(popup);
  return holder && holder->holds();
}

bool StaysOpenAsFocusMoves(QWidget* popup) {
  Holder* holder = Holder::Of(popup);
  if (!holder || !holder->holds() || !holder->withinGrace()) return false;
  holder->LookAgainAsGraceEnds();
  return true;
}

void NoteFocusedWindowHidden() { FocusedWindowHidAt() = NowMs(); }

void CloseAll() {
  const QWidget* popup = QApplication::activePopupWidget();
  if (!popup || !popup->isVisible()) return;
  LOG(INFO) << "a window of the program comes forward: the open menu closes";
  CloseEveryPopup();
}

#if KOV_TEST_SEAMS
void SetClockForTest(std::function<qint64()> clock) {
  Clock() = std::move(clock);
  FocusedWindowHidAt().reset();
}
#endif

}  // namespace PopupInput
}  // namespace KOV
