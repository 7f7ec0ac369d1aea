// The test build's query hook: where visible items are on the screen, and nothing about hidden ones;
// the tray menu and the focus.
#include <QAccessible>
#include <QIcon>
#include <QMenu>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "app/view/systemtray/system_tray_icon.h"
#include "main/query_hook.h"
#include "utilities/platform/outside_actions.h"

using KOV::QueryHook;

// Builds a small window with known geometry and compares, byte for byte, what the hook's static
// answer function returns for text requests. The requests name no window object, so the hook finds
// windows in the process by itself and each test controls which ones exist. Qt Test runs init and
// cleanup around every test function and every data row, so changes to the window never carry
// over. Two tests replace that window with one loaded from QML, and the last sends requests
// through a local socket instead of calling the function directly.
class QueryHookTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    window_ = std::make_unique<QQuickWindow>();
    window_->setObjectName(QStringLiteral("probeWindow"));
    window_->setGeometry(100, 50, 200, 160);
    // Without a parent the item goes under the window's content item. The constructor sets both
    // the visual parent and the QObject owner, so destroying the window frees every item made
    // here.
    auto makeItem = [this](const char* name, QQuickItem* parent, QRectF rect) {
      auto* item = new QQuickItem(parent ? parent : window_->contentItem());
      item->setObjectName(QString::fromLatin1(name));
      item->setPosition(rect.topLeft());
      item->setSize(rect.size());
      return item;
    };
    QQuickItem* panel = makeItem("panel", nullptr, {10, 20, 150, 100});
    QQuickItem* button = makeItem("button", panel, {5, 6, 30, 40});
    // The item's class declares no such property, so setProperty adds a dynamic one. The line
    // break in the value lets the tests check that a reply stays on one line.
    button->setProperty("text", QStringLiteral("two\nlines"));
    // The inner call makes hiddenPanel, the outer one its child, and parentItem() leads back to
    // hiddenPanel, which is hidden. The child is never hidden itself: it becomes invisible only
    // through its parent.
    makeItem("inHiddenParent", makeItem("hiddenPanel", nullptr, {0, 0, 50, 50}), {0, 0, 10, 10})
        ->parentItem()
        ->setVisible(false);
    makeItem("empty", nullptr, {0, 0, 0, 10});
    // An empty text on a visible item: the expected "texts" reply has no empty entry for it ahead
    // of the button's.
    panel->setProperty("text", QString());
    makeItem("label", panel, {40, 6, 30, 10})->setProperty("text", QStringLiteral("shown"));
    // Visible by its flag but zero wide, so neither its name nor its text may be reported.
    makeItem("hiddenLabel", panel, {0, 0, 0, 10})->setProperty("text", QStringLiteral("hidden"));
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Also runs after tests that have already released the window, where the reset does nothing.
  void cleanup() { window_.reset(); }

  void answers_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    // The rectangle rows hold absolute screen positions, so they need the window at exactly 100,50
    // and a scale factor of 1.
    QTest::newRow("window") << QByteArray("rect probeWindow") << QByteArray("100 50 200 160");
    QTest::newRow("item") << QByteArray("rect panel") << QByteArray("110 70 150 100");
    // Offsets add up through the parents: 100+10+5 = 115 and 50+20+6 = 76. The trailing newline
    // must not become part of the name.
    QTest::newRow("nested item, newline sent") << QByteArray("rect button\n") << QByteArray("115 76 30 40");
    QTest::newRow("hidden parent") << QByteArray("rect inHiddenParent") << QByteArray("none");
    QTest::newRow("zero size") << QByteArray("rect empty") << QByteArray("none");
    QTest::newRow("unknown") << QByteArray("rect nothing") << QByteArray("none");
    QTest::newRow("property on one line") << QByteArray("prop button text") << QByteArray("two lines");
    QTest::newRow("unknown property") << QByteArray("prop button nosuch") << QByteArray("none");
    // Parents come before their children and siblings follow creation order, so reordering init
    // changes this reply. hiddenPanel, inHiddenParent, empty and hiddenLabel are missing from it.
    QTest::newRow("visible names") << QByteArray("names") << QByteArray("probeWindow panel button label");
    QTest::newRow("visible texts") << QByteArray("texts") << QByteArray("two lines\tshown");
    QTest::newRow("bad request") << QByteArray("rect") << QByteArray("error unknown request");
  }
  void answers() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QCOMPARE(QueryHook::answer(request), expected);
  }

  // At a scale factor (test_query_hook_scaled runs this with QT_SCALE_FACTOR=2), rectangles are in
  // the screen's device pixels, where a pointer clicks.
  // The walk scripts the desktop's answer about an application for the client package.
  void handlerAnswerOfTheRecorder() {
    QCOMPARE(QueryHook::answer("handler 0"), QByteArray("none"));
    auto recorder = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(recorder);
    for (const bool hasHandler : {false, true}) {
      QCOMPARE(QueryHook::answer(hasHandler ? "handler 1" : "handler 0"), QByteArray("ok"));
      // Starts as the opposite of the expected value, so the comparison below can pass only once
      // the callback has run.
      bool answer = !hasHandler;
      QObject context;
      recorder->queryFileHandler(QStringLiteral("/tmp/controller.deb"), &context, [&](bool has) { answer = has; });
      QTRY_COMPARE(answer, hasHandler);
    }
    // Only 0 and 1 are accepted, even while a recorder is installed.
    QCOMPARE(QueryHook::answer("handler 2"), QByteArray("error unknown request"));
    KOV::OutsideActions::setInstance(nullptr);
  }

  // The tray menu opened as a status-notifier host asks for it, the open menu's state, and the
  // program's focus window (here without an X server: the menu holds nothing).
  void trayMenuAndFocus() {
    QCOMPARE(QueryHook::answer("traymenu"), QByteArray("none"));
    QCOMPARE(QueryHook::answer("popup"), QByteArray("none"));
    auto* icon = new KOV::SystemTrayIcon(QIcon(), window_.get());
    QCOMPARE(QueryHook::answer("traymenu"), QByteArray("ok"));
    QVERIFY(icon->menuForTest()->isVisible());
    QCOMPARE(QueryHook::answer("popup"), QByteArray("open"));
    icon->menuForTest()->hide();
    QCOMPARE(QueryHook::answer("popup"), QByteArray("none"));
    window_->requestActivate();
    // Activation reaches the program through the event loop, hence the retrying comparison. The
    // reply is the window's id in decimal.
    QTRY_COMPARE(QueryHook::answer("focus"), QByteArray::number(static_cast<qulonglong>(window_->winId())));
    window_.reset();
    QTRY_COMPARE(QueryHook::answer("focus"), QByteArray("none"));
  }

  void devicePixels() {
    const qreal scale = window_->devicePixelRatio();
    const QPoint origin = window_->mapToGlobal(QPoint(0, 0)) * scale;
    // Takes a rectangle in the window's logical coordinates and gives the reply in device pixels.
    // With scale 2 and a logical origin of 100,50, the button's {15, 26, 30, 40} becomes "230 152
    // 60 80".
    const auto expected = [&](QRect r) {
      return QByteArray::number(origin.x() + r.x() * scale) + ' ' + QByteArray::number(origin.y() + r.y() * scale) +
             ' ' + QByteArray::number(r.width() * scale) + ' ' + QByteArray::number(r.height() * scale);
    };
    QCOMPARE(QueryHook::answer("rect button"), expected({15, 26, 30, 40}));
    QCOMPARE(QueryHook::answer("rect probeWindow"), expected({0, 0, 200, 160}));
  }

  // The screen readers' tree: the window, then its accessible items with their names and where
  // they are on the screen; an item without accessibility is left out, its accessible child kept.
  void accessibleTree() {
    // The fixture's window must go first, or it would add entries to the tree, which is expected
    // to hold exactly two.
    window_.reset();
    // Declared before the component and the root object, so the engine is destroyed after both.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      Window {
        objectName: "a11yWindow"; title: "Probe"; x: 100; y: 50; width: 200; height: 160; visible: true
        Item {
          x: 10; y: 20; width: 100; height: 100
          Rectangle {
            objectName: "pressMe"; x: 5; y: 6; width: 30; height: 40
            Accessible.role: Accessible.Button; Accessible.name: "Press me"
          }
        }
      })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QJsonArray tree = QJsonDocument::fromJson(QueryHook::answer("accessible")).array();
    QCOMPARE(tree.size(), 2);
    const QJsonObject top = tree[0].toObject();
    QCOMPARE(top["object"].toString(), QStringLiteral("a11yWindow"));
    QCOMPARE(top["name"].toString(), QStringLiteral("Probe"));
    QCOMPARE(top["depth"].toInt(), 0);
    const QJsonObject button = tree[1].toObject();
    QCOMPARE(button["object"].toString(), QStringLiteral("pressMe"));
    QCOMPARE(button["name"].toString(), QStringLiteral("Press me"));
    QCOMPARE(button["role"].toInt(), static_cast<int>(QAccessible::Button));
    // The plain Item between window and button is left out and does not count as a level, so the
    // depth is 1, not 2.
    QCOMPARE(button["depth"].toInt(), 1);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    // The skipped Item still counts for the position: 10+5 = 15 and 20+6 = 26.
    QCOMPARE(button["rect"].toArray(), (QJsonArray{origin.x() + 15, origin.y() + 26, 30, 40}));
  }

  // Items that take the focus by Tab while a screen reader cannot find them: without an accessible
  // side, or left out of the tree; not those in the tree, hidden or disabled ones.
  void unexposedFocusItems() {
    window_.reset();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // One rectangle per case: the first two must be reported, while the others are in the tree,
    // hidden, disabled or not reachable by Tab.
    component.setData(R"(
      import QtQuick
      Window {
        title: "Probe"; x: 100; y: 50; width: 200; height: 160; visible: true
        Rectangle {
          objectName: "plain"; x: 10; y: 20; width: 30; height: 40; activeFocusOnTab: true
        }
        Rectangle {
          objectName: "ignored"; width: 10; height: 10; activeFocusOnTab: true
          Accessible.role: Accessible.Button; Accessible.name: "Ignored"; Accessible.ignored: true
        }
        Rectangle {
          objectName: "exposed"; width: 10; height: 10; activeFocusOnTab: true
          Accessible.role: Accessible.Button; Accessible.name: "Exposed"
        }
        Rectangle { objectName: "hidden"; width: 10; height: 10; activeFocusOnTab: true; visible: false }
        Rectangle { objectName: "disabled"; width: 10; height: 10; activeFocusOnTab: true; enabled: false }
        Rectangle { objectName: "notByTab"; width: 10; height: 10 }
      })", QUrl());
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QJsonArray items = QJsonDocument::fromJson(QueryHook::answer("unexposed")).array();
    QStringList names;
    for (const QJsonValue& item : items) names << item.toObject()["object"].toString();
    // The order is checked too: it follows the order of declaration in the QML.
    QCOMPARE(names, (QStringList{QStringLiteral("plain"), QStringLiteral("ignored")}));
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    QCOMPARE(items[0].toObject()["rect"].toArray(), (QJsonArray{origin.x() + 10, origin.y() + 20, 30, 40}));
    // The type is the C++ class behind the QML Rectangle, which helps to identify items without an
    // object name.
    QCOMPARE(items[0].toObject()["type"].toString(), QStringLiteral("QQuickRectangle"));
  }

  // Two requests in one write come back as two lines over the socket.
  void overTheSocket() {
    // Declared before the hook, so the folder holding the socket outlives it.
    QTemporaryDir dir;
    QueryHook hook;
    QVERIFY(hook.listen(dir.filePath(QStringLiteral("q"))));
    QLocalSocket client;
    client.connectToServer(hook.path());
    client.write("rect panel\nprop button text\n");
    QByteArray received;
    // Hook and client share this thread, so replies arrive only while the retry loop runs events.
    // They may come in pieces, so each try appends what has arrived until both newlines are there.
    QTRY_VERIFY((received += client.readAll()).count('\n') == 2);
    QCOMPARE(received, QByteArray("110 70 150 100\ntwo lines\n"));
  }

 private:
  // Null between tests, and inside a test once it has released the window.
  std::unique_ptr<QQuickWindow> window_;
};

QTEST_MAIN(QueryHookTest)
#include "test_query_hook.moc"
