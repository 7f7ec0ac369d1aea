// The desktop integration functions: what they do here (window placement and activation, opening
// a file through the outside-action interface, the colour mode), what they only log, and their
// hand-over to the GUI thread when called from another thread.
#include <QGuiApplication>
#include <QPalette>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>
#include <QThread>

#include <memory>

#include "foundation/log/log_capture.h"
#include "utilities/platform/desktop_integration.h"
#include "utilities/platform/outside_actions.h"

// Checks the desktop integration functions by what can be seen from outside: recorded actions,
// captured log lines, window geometry, activation and the reported colour mode. One recorder is
// installed as the outside-action instance for the whole run and emptied before each case, so a
// case sees just its own file openings. Window cases create real windows and pass their ids on.
// Cases that call from a worker thread depend on the GUI thread's event loop, which the QTRY
// macros keep turning while they wait.
class DesktopIntegrationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    recorder_ = std::make_shared<KOV::RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(recorder_);
  }
  void cleanupTestCase() { KOV::OutsideActions::setInstance(nullptr); }
  void init() { recorder_->clear(); }

  void installerOpensThroughTheOutsideActions() {
    QVERIFY(!openPkg(""));
    QVERIFY(recorder_->actions().empty());
    QVERIFY(openPkg("/tmp/down load/CorvaneKov.pkg"));
    recorder_->setOpenResult(false);
    // The recorder notes an open even when told to report failure, so this call returns false yet
    // still adds the second of the two actions expected below.
    QVERIFY(!openPkg("/tmp/other.pkg"));
    recorder_->setOpenResult(true);
    const auto actions = recorder_->actions();
    QCOMPARE(actions.size(), size_t(2));
    QCOMPARE(actions[0].kind, KOV::RecordingOutsideActions::Action::OpenFile);
    QCOMPARE(actions[0].target, QStringLiteral("/tmp/down load/CorvaneKov.pkg"));
  }

  void platformFactsAndLoggedOnlyCalls() {
    QVERIFY(!isMacos150Above());
    QVERIFY(!isCurrentSpaceFullscreen());
    LogCapture capture;
    SetupDockClickEvent();
    openSystemPreference("camera");
    forceActivateAppWithAppleScript();
    disableColorSpaceConversion(1);
    SetWindowFrameless(1, true, true);
    QCOMPARE(capture.lines().size(), 3);
    QCOMPARE(capture.countContaining(QLatin1Char('W'), QStringLiteral("\"camera\"")), 1);
    QVERIFY(recorder_->actions().empty());
  }

  void colourModeFollowsThePalette_data() {
    QTest::addColumn<QColor>("window");
    QTest::addColumn<bool>("light");
    QTest::newRow("light") << QColor(239, 239, 239) << true;
    // Mid-grey 128 still counts as light, which pins the side the boundary falls on.
    QTest::newRow("threshold") << QColor(128, 128, 128) << true;
    QTest::newRow("dark") << QColor(43, 43, 43) << false;
  }
  void colourModeFollowsThePalette() {
    QFETCH(QColor, window);
    QFETCH(bool, light);
    const QPalette saved = QGuiApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Window, window);
    QGuiApplication::setPalette(palette);
    QCOMPARE(GetUIColorMode(), light);
    // Starts as the wrong answer, so a worker that never stores a result fails the comparison.
    bool fromThread = !light;
    std::unique_ptr<QThread> worker(QThread::create([&]() { fromThread = GetUIColorMode(); }));
    worker->start();
    // Waits with the event loop running, since the worker's question may need an answer from this
    // thread; a blocking wait() could hang both.
    QTRY_VERIFY(worker->isFinished());
    QCOMPARE(fromThread, light);
    QGuiApplication::setPalette(saved);
  }

  void windowIsFittedAndCentred_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");  // empty: the available area's size
    QTest::newRow("smaller keeps its size") << QSize(200, 100) << QSize(200, 100);
    // QSize() is (-1, -1) and therefore empty, which the test replaces with the area's size, known
    // only at run time.
    QTest::newRow("wider fits the area") << QSize(100000, 100) << QSize();
    QTest::newRow("taller fits the area") << QSize(100, 100000) << QSize();
  }
  void windowIsFittedAndCentred() {
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    if (expected.isEmpty()) expected = area.size();
    QRasterWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(QRect(QPoint(3, 4), size));
    // Makes the native window without showing it, so that winId() has something to name.
    window.create();
    screenChange(static_cast<long>(window.winId()));
    QCOMPARE(window.geometry().size(), expected);
    QCOMPARE(window.geometry().center(), area.center());
  }

  void placementFromAnotherThreadRunsOnTheGuiThread() {
    QRasterWindow window;
    window.setFlags(Qt::FramelessWindowHint);
    window.setGeometry(QRect(QPoint(3, 4), QSize(120, 80)));
    window.create();
    const long id = static_cast<long>(window.winId());
    std::unique_ptr<QThread> worker(QThread::create([id]() { screenChange(id); }));
    worker->start();
    // Blocks the GUI thread, so the worker can finish only if screenChange does not wait for that
    // thread. The move itself happens later, while QTRY_COMPARE runs the event loop.
    QVERIFY(worker->wait(5000));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QTRY_COMPARE(window.geometry().center(), area.center());
  }

  void firstVisibleWindowIsBroughtForward() {
    // Created first but never shown, so picking the first window regardless of visibility would
    // choose this one.
    QRasterWindow hidden;
    hidden.resize(50, 50);
    QRasterWindow shown;
    shown.resize(50, 50);
    shown.show();
    QRasterWindow other;
    other.resize(50, 50);
    other.show();
    other.requestActivate();
    // Activation arrives asynchronously; waiting here proves that the later switch to the first
    // shown window comes from the call under test.
    QTRY_VERIFY(other.isActive());
    forceActivateAppAndExitFullscreen();
    QTRY_VERIFY(shown.isActive());
    QVERIFY(!hidden.isVisible());
  }

 private:
  std::shared_ptr<KOV::RecordingOutsideActions> recorder_;
};

QTEST_MAIN(DesktopIntegrationTest)
#include "test_desktop_integration.moc"
