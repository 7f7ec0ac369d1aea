// The keyboard and the pointer of an open menu against a real X server (its own Xvfb, no window
// manager) and another client on it: what the menu holds as the X server answered, asking again
// while the other client holds the pointer or the keyboard as the menu opens, closing when it
// cannot have the pointer, giving everything back as it hides, and the focus moving elsewhere
// (the application's deactivation, the window manager's active window) leaving it open only within
// the opening grace. The grace is measured with the test's clock.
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
  // Takes the input focus, as a window manager gives it to a window.
  void TakeFocus() {
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
    Sync();
  }
  // Writes the root window's _NET_ACTIVE_WINDOW, as a window manager does when it activates a
  // window: this client's, or none.
  void SetActiveWindow(bool own) {
    const char name[] = "_NET_ACTIVE_WINDOW";
    auto* atom = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_window_t active = own ? window_ : XCB_NONE;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, screen_->root, atom->atom, XCB_ATOM_WINDOW, 32, 1, &active);
    std::free(atom);
    Sync();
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
    other.SetActiveWindow(false);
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
      other.SetActiveWindow(true);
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
    PopupInputTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  xvfb.terminate();
  if (!xvfb.waitForFinished(10000)) xvfb.kill();
  return rc;
}

#include "test_popup_input.moc"
