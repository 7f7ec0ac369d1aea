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

bool Granted(xcb_grab_status_t status) { return status == XCB_GRAB_STATUS_SUCCESS; }

#endif

// What PopupInput keeps for one popup: whether the X server granted the keyboard and the pointer,
// when the popup opened, the retries while another client holds either, and the window manager's
// active window as last seen. A child of the popup; gives everything back when the popup hides.
class Holder : public QObject {
 public:
  explicit Holder(QWidget* popup) : QObject(popup), popup_(popup) {
    setObjectName(QString::fromLatin1(kHolderName));
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &Holder::Retry);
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
  // Another window has become the active one; true when that is news (not the one seen last).
  bool ActiveWindowChanged();
  // Closes the popup a moment later, unless it closed meanwhile.
  void CloseSoon();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == popup_ && event->type() == QEvent::Hide) Stop();
    return QObject::eventFilter(watched, event);
  }

 private:
  void TryGrabs();
  void Retry();

  QWidget* popup_;
  QTimer retry_;
  qint64 opened_ = 0;
  bool keyboard_ = false;
  bool pointer_ = false;
  bool qt_pointer_dropped_ = false;
  bool closing_ = false;
#if QT_CONFIG(xcb)
  xcb_window_t active_ = XCB_NONE;
#endif
};

#if QT_CONFIG(xcb)

// Watches the window manager's active window for the program's open popup: another window becoming
// the active one is the user (or another program) turning elsewhere, also when none of the
// program's windows had the focus before (no deactivation then reaches the application).
class FocusWatch : public QAbstractNativeEventFilter {
 public:
  static void Install(xcb_connection_t* connection) {
    static FocusWatch* watch = nullptr;
    if (watch) return;
    watch = new FocusWatch;  // lives as long as the application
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
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    xcb_connection_t* connection = Connection();
    if (!connection || notify->window != Root(connection) || notify->atom != ActiveWindowAtom(connection)) return false;
    QWidget* popup = QApplication::activePopupWidget();
    Holder* holder = Holder::Of(popup);
    if (!holder || !popup->isVisible() || !holder->ActiveWindowChanged()) return false;
    if (KeepsOpenWhileFocusMoves(popup)) {
      LOG(INFO) << "another window became the active one right after the menu opened (" << holder->msOpen()
                << " ms): the menu stays open";
      return false;
    }
    holder->CloseSoon();
    return false;
  }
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

void Holder::Start() {
  Stop();
  opened_ = NowMs();
  closing_ = false;
#if QT_CONFIG(xcb)
  xcb_connection_t* connection = Connection();
  if (!connection || !popup_->isVisible() || !popup_->windowHandle()) return;
  FocusWatch::Install(connection);
  active_ = ActiveWindow(connection);
  TryGrabs();
  if (holds()) return;
  LOG(INFO) << "another application holds the " << (keyboard_ ? "pointer" : pointer_ ? "keyboard" : "keyboard and the pointer")
            << " as the menu opens: asking again";
  retry_.start();
#endif
}

void Holder::Stop() {
  retry_.stop();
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

bool Holder::ActiveWindowChanged() {
#if QT_CONFIG(xcb)
  xcb_connection_t* connection = Connection();
  if (!connection) return false;
  const xcb_window_t active = ActiveWindow(connection);
  if (active == active_) return false;
  active_ = active;
  return true;
#else
  return false;
#endif
}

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

bool KeepsOpenWhileFocusMoves(const QWidget* popup) {
  const Holder* holder = Holder::Of(popup);
  return holder && holder->holds() && holder->withinGrace();
}

void CloseAll() {
  // Each close takes one popup off the application's list; a popup that refuses to close ends the loop.
  while (QWidget* popup = QApplication::activePopupWidget()) {
    if (!popup->isVisible()) break;
    LOG(INFO) << "a window of the program comes forward: the open menu closes";
    if (!popup->close()) break;
  }
}

#if KOV_TEST_SEAMS
void SetClockForTest(std::function<qint64()> clock) { Clock() = std::move(clock); }
#endif

}  // namespace PopupInput
}  // namespace KOV
