// The keyboard and the pointer of an open menu against a real X server (its own Xvfb, no window
// manager) and another client on it: what the menu holds as the X server answered, asking again
// while the other client holds the pointer or the keyboard as the menu opens, closing when it
// cannot have the pointer, giving everything back as it hides, and the focus moving elsewhere
// (the application's deactivation, the window manager's active window) leaving it open only within
// the opening grace, and after it only when the program's window is the active one again or the
// move was the window manager's refocus after one of the program's windows hid. The grace is
// measured with the test's clock.
#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QMenu>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include "app/single_application/kov_application.h"
#include "app/view/systemtray/popup_input.h"
#include "foundation/log/log_capture.h"

namespace PopupInput = KOV::PopupInput;

namespace {

// The display of the test's own X server, set by main before the application starts.
QByteArray g_display;

qint64 g_now = 0;

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
  std::free(reply);
  return atom;
}

// Counts the changes of the root window's _NET_ACTIVE_WINDOW that the application has handled (as
// the program does, in the order of its other events).
class ActiveWindowNotices : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    if (atom_ == XCB_ATOM_NONE) {
      atom_ = Atom(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection(), "_NET_ACTIVE_WINDOW");
    }
    if (reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == atom_) ++count;
    return false;
  }
  int count = 0;

 private:
  xcb_atom_t atom_ = XCB_ATOM_NONE;
};

ActiveWindowNotices* g_notices = nullptr;

// Another application on the same X server: a window of its own, its grabs and the focus.
class OtherClient {
 public:
  OtherClient() {
    connection_ = xcb_connect(g_display.constData(), nullptr);
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {XCB_EVENT_MASK_FOCUS_CHANGE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 300, 300, 100, 80, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual, XCB_CW_EVENT_MASK, values);
    xcb_map_window(connection_, window_);
    Sync();
  }
  ~OtherClient() { xcb_disconnect(connection_); }

  bool GrabKeyboard() {
    auto* reply = xcb_grab_keyboard_reply(
        connection_,
        xcb_grab_keyboard(connection_, 0, window_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr);
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return granted;
  }
  bool GrabPointer() {
    auto* reply = xcb_grab_pointer_reply(
        connection_,
        xcb_grab_pointer(connection_, 0, window_, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                         XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr);
    const bool granted = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return granted;
  }
  void Ungrab() {
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    Sync();
  }
  xcb_window_t window() const { return window_; }
  // Gives the input focus to a window (its own unless told), as a window manager does.
  void TakeFocus(xcb_window_t window = XCB_NONE) {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window ? window : window_, XCB_CURRENT_TIME);
    Sync();
  }
  // Writes the root window's _NET_ACTIVE_WINDOW, as a window manager does when it activates a
  // window: any window, or none. True once the application has handled the change.
  [[nodiscard]] bool SetActiveWindow(xcb_window_t active) {
    const int handled = g_notices->count;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, Atom(connection_, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &active);
    Sync();
    return QTest::qWaitFor([&]() { return g_notices->count > handled; });
  }
  // The window with the input focus.
  xcb_window_t FocusWindow() {
    auto* reply = xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    std::free(reply);
    return focus;
  }
  // Whether the other client can take the keyboard now, keeping nothing.
  bool KeyboardFree() {
    const bool free = GrabKeyboard();
    Ungrab();
    return free;
  }

 private:
  void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

  xcb_connection_t* connection_ = nullptr;
  xcb_screen_t* screen_ = nullptr;
  xcb_window_t window_ = 0;
};

// A menu like the tray's, with three entries.
std::unique_ptr<QMenu> Menu() {
  auto menu = std::make_unique<QMenu>();
  menu->addAction(QStringLiteral("One"));
  menu->addAction(QStringLiteral("Two"));
  menu->addAction(QStringLiteral("Three"));
  return menu;
}

void Open(QMenu* menu) {
  menu->popup(QPoint(20, 20));
  QVERIFY(menu->isVisible());
  PopupInput::Hold(menu);
}

// Where the focus is as a menu opens: on a window of the program, on one that has just hidden, or
// on another application's.
enum Opening { ProgramActive, ProgramWindowHid, Elsewhere };

// One window of the application with the input focus: the application is the active one.
std::unique_ptr<QRasterWindow> ActiveWindow() {
  auto window = std::make_unique<QRasterWindow>();
  window->setGeometry(40, 200, 120, 80);
  window->show();
  window->requestActivate();
  return window;
}

}  // namespace

class PopupInputTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    g_now = 0;
    PopupInput::SetClockForTest([]() { return g_now; });
  }
  void cleanup() {
    PopupInput::CloseAll();
    PopupInput::SetClockForTest(nullptr);
  }

  // With both free, the menu holds them at once: the other application can take neither while it
  // is open, and both as soon as it hid.
  void holdsBothWhileOpen() {
    OtherClient other;
    auto menu = Menu();
    Open(menu.get());
    QVERIFY(PopupInput::Holds(menu.get()));
    QVERIFY(!other.GrabKeyboard());
    QVERIFY(!other.GrabPointer());
    menu->hide();
    QVERIFY(!PopupInput::Holds(menu.get()));
    QVERIFY(other.GrabKeyboard());
    QVERIFY(other.GrabPointer());
    other.Ungrab();
  }

  // Another client holds one device as the menu opens (a tray host holds the pointer while the
  // button that asked for the menu is down). The menu asks again within the opening grace; what it
  // has once the other let go, or once the grace is over, decides.
  void anotherClientHoldsADeviceAsTheMenuOpens_data() {
    QTest::addColumn<bool>("otherHoldsKeyboard");
    QTest::addColumn<bool>("letsGoWithinGrace");
    QTest::addColumn<bool>("menuOpen");
    QTest::addColumn<bool>("menuHolds");
    QTest::addColumn<bool>("keyboardFreeForOthers");
    QTest::newRow("the pointer, let go within the grace") << false << true << true << true << false;
    QTest::newRow("the pointer, held past the grace: the menu closes") << false << false << false << false << true;
    QTest::newRow("the keyboard, let go within the grace") << true << true << true << true << false;
    // Once the other application lets go, the keyboard is anybody's: the menu asked for it only
    // while it opened.
    QTest::newRow("the keyboard, held past the grace: the pointer alone") << true << false << true << false << true;
  }

  void anotherClientHoldsADeviceAsTheMenuOpens() {
    QFETCH(bool, otherHoldsKeyboard);
    QFETCH(bool, letsGoWithinGrace);
    QFETCH(bool, menuOpen);
    QFETCH(bool, menuHolds);
    QFETCH(bool, keyboardFreeForOthers);
    OtherClient other;
    OtherClient third;
    QVERIFY(otherHoldsKeyboard ? other.GrabKeyboard() : other.GrabPointer());
    auto menu = Menu();
    LogCapture capture;
    Open(menu.get());
    QVERIFY(menu->isVisible());
    QVERIFY(!PopupInput::Holds(menu.get()));
    QVERIFY(capture.contains(QStringLiteral("as the menu opens: asking again")));
    if (letsGoWithinGrace) {
      other.Ungrab();
      QTRY_VERIFY(PopupInput::Holds(menu.get()));
    } else {
      g_now = PopupInput::kOpeningGraceMs;
      QTRY_VERIFY(!menuOpen ? !menu->isVisible() : capture.contains(QStringLiteral("the menu takes the pointer alone")));
      other.Ungrab();
    }
    QCOMPARE(menu->isVisible(), menuOpen);
    QCOMPARE(PopupInput::Holds(menu.get()), menuHolds);
    QCOMPARE(third.KeyboardFree(), keyboardFreeForOthers);
    // An open menu keeps the pointer in every case: a click elsewhere reaches it and closes it.
    QCOMPARE(!third.GrabPointer(), menuOpen);
    third.Ungrab();
  }

  // The focus moves to another window while the menu is open: the application is deactivated
  // (one of its windows had the focus), or the window manager makes another window the active one
  // (none of its windows had it). Within the opening grace the menu stays open and keeps the
  // keyboard; later it closes and the other application can take the keyboard.
  void focusMovesElsewhere_data() {
    QTest::addColumn<bool>("applicationActive");
    QTest::addColumn<qint64>("after");
    QTest::addColumn<bool>("menuOpen");
    const qint64 grace = PopupInput::kOpeningGraceMs;
    QTest::newRow("deactivation within the grace") << true << grace - 1 << true;
    QTest::newRow("deactivation after the grace") << true << grace << false;
    QTest::newRow("another active window within the grace") << false << grace - 1 << true;
    QTest::newRow("another active window after the grace") << false << grace << false;
  }

  void focusMovesElsewhere() {
    QFETCH(bool, applicationActive);
    QFETCH(qint64, after);
    QFETCH(bool, menuOpen);
    OtherClient other;
    QVERIFY(other.SetActiveWindow(XCB_NONE));
    std::unique_ptr<QRasterWindow> window;
    if (applicationActive) {
      window = ActiveWindow();
      QTRY_COMPARE(other.FocusWindow(), static_cast<xcb_window_t>(window->winId()));
      QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
    }
    auto menu = Menu();
    Open(menu.get());
    QVERIFY(PopupInput::Holds(menu.get()));
    LogCapture capture;
    g_now = after;
    if (applicationActive) {
      other.TakeFocus();
      QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
      QCOMPARE(capture.contains(QStringLiteral("the application lost the focus right after the menu opened")), menuOpen);
    } else {
      QVERIFY(other.SetActiveWindow(other.window()));
      QTRY_VERIFY(capture.contains(QStringLiteral("another window became the active one")));
    }
    if (menuOpen) {
      QVERIFY(menu->isVisible());
      QVERIFY(PopupInput::Holds(menu.get()));
      QVERIFY(!other.KeyboardFree());
    } else {
      QTRY_VERIFY(!menu->isVisible());
      QVERIFY(other.KeyboardFree());
    }
  }

  // The focus moves to another application within the opening grace (a password prompt opening
  // as the menu opens) and the menu stays open for now; as the grace ends it looks again. It
  // closes, so that the other application can take the keyboard, unless the program's window is
  // the active one again (without a window manager's active window: the application is active),
  // or the move was the window manager giving the focus to another window after one of the
  // program's windows with the focus hid just before the menu opened. The test plays the window
  // manager's part: it writes the active window (or leaves none) and moves the focus.

  void lookAgainAsTheGraceEnds_data() {
    QTest::addColumn<int>("opening");
    QTest::addColumn<bool>("activeWindowKnown");
    QTest::addColumn<bool>("programActiveAgain");
    QTest::addColumn<bool>("menuOpen");
    QTest::newRow("the program active; another application's window active at the end")
        << int(ProgramActive) << true << false << false;
    QTest::newRow("the program active, no active window known; the application inactive at the end")
        << int(ProgramActive) << false << false << false;
    QTest::newRow("another application active; another application's window active at the end")
        << int(Elsewhere) << true << false << false;
    QTest::newRow("the program active; its window active again at the end")
        << int(ProgramActive) << true << true << true;
    QTest::newRow("the program active, no active window known; the application active again at the end")
        << int(ProgramActive) << false << true << true;
    QTest::newRow("the window manager's refocus after the program's window hid")
        << int(ProgramWindowHid) << true << false << true;
  }

  void lookAgainAsTheGraceEnds() {
    QFETCH(int, opening);
    QFETCH(bool, activeWindowKnown);
    QFETCH(bool, programActiveAgain);
    QFETCH(bool, menuOpen);
    OtherClient other;
    OtherClient before;  // the application that had the focus as the menu opened
    QVERIFY(other.SetActiveWindow(XCB_NONE));
    std::unique_ptr<QRasterWindow> window;
    xcb_window_t own = XCB_NONE;
    if (opening == Elsewhere) {
      before.TakeFocus();
      if (activeWindowKnown) QVERIFY(before.SetActiveWindow(before.window()));
    } else {
      window = ActiveWindow();
      own = static_cast<xcb_window_t>(window->winId());
      QTRY_COMPARE(other.FocusWindow(), own);
      // The program has taken the focus in (not only still active from the case before).
      QTRY_COMPARE(QGuiApplication::focusWindow(), window.get());
      QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
      if (activeWindowKnown) QVERIFY(other.SetActiveWindow(own));
      // The window closes and the menu opens at once: the loss of the focus reaches the program
      // after the menu opened.
      if (opening == ProgramWindowHid) window->hide();
    }
    auto menu = Menu();
    Open(menu.get());
    QVERIFY(PopupInput::Holds(menu.get()));
    LogCapture capture;
    g_now = PopupInput::kOpeningGraceMs / 4;
    other.TakeFocus();
    if (activeWindowKnown) QVERIFY(other.SetActiveWindow(other.window()));
    if (opening == ProgramActive) {
      QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);
      QVERIFY(capture.contains(QStringLiteral("the application lost the focus right after the menu opened")));
    }
    if (activeWindowKnown) {
      QTRY_VERIFY(capture.contains(QStringLiteral("another window became the active one right after the menu opened")));
    }
    if (programActiveAgain) {
      other.TakeFocus(own);
      if (activeWindowKnown) QVERIFY(other.SetActiveWindow(own));
      QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
      if (activeWindowKnown) {
        const QString moved = QStringLiteral("another window became the active one right after the menu opened");
        QTRY_COMPARE(capture.countContaining(QLatin1Char('I'), moved), 2);
      }
    }
    QVERIFY(menu->isVisible());
    QVERIFY(!other.KeyboardFree());

    g_now = PopupInput::kOpeningGraceMs;
    QTRY_VERIFY(capture.contains(QStringLiteral("as the menu's opening grace ends")));
    QCOMPARE(menu->isVisible(), menuOpen);
    QCOMPARE(PopupInput::Holds(menu.get()), menuOpen);
    QCOMPARE(other.KeyboardFree(), !menuOpen);
  }
};

int main(int argc, char** argv) {
  // An X server of the test's own; the application connects to it.
  QProcess xvfb;
  xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                      QStringLiteral("640x480x24")});
  if (!xvfb.waitForStarted(10000)) {
    qCritical("Xvfb did not start");
    return 1;
  }
  QByteArray number;
  while (!number.endsWith('\n') && xvfb.waitForReadyRead(20000)) number += xvfb.readAllStandardOutput();
  if (number.trimmed().isEmpty()) {
    qCritical("Xvfb gave no display");
    return 1;
  }
  g_display = ':' + number.trimmed();
  qputenv("DISPLAY", g_display);
  qputenv("QT_QPA_PLATFORM", "xcb");
  int rc = 0;
  {
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    KOV::KOVApplication app(argc, argv);
    ActiveWindowNotices notices;
    g_notices = &notices;
    app.installNativeEventFilter(&notices);
    PopupInputTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  xvfb.terminate();
  if (!xvfb.waitForFinished(10000)) xvfb.kill();
  return rc;
}

#include "test_popup_input.moc"
