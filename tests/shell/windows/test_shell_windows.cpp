// The frameless top-level window type (flags, stays-on-top, activation reports), the tool-window
// and window-position filters of the application, and the About model.
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimerEvent>

#include <memory>

#include "app/about_model.h"
#include "app/frameless/shadow_window.h"
#include "app/frameless/tool_window_hints.h"
#include "app/frameless/window_position_sync.h"
#include "foundation/log/log_capture.h"

namespace {

// Calls the filter as the application does for every event it delivers.
class ToolWindowFilter : public ToolWindowHints {
 public:
  using ToolWindowHints::eventFilter;
};

class PositionFilter : public WindowPositionSync {
 public:
  using WindowPositionSync::eventFilter;
};

}  // namespace

class ShellWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void windowIsFramelessOnly() {
    ShadowWindow window;
    QCOMPARE(window.flags(), Qt::WindowFlags(Qt::FramelessWindowHint));
    QCOMPARE(window.topmost(), false);
  }

  void topmostTakesEffectAtCompletion() {
    ShadowWindow window;
    QSignalSpy changed(&window, &ShadowWindow::topmostChanged);
    window.setTopmost(true);
    window.setTopmost(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!(window.flags() & Qt::WindowStaysOnTopHint));

    LogCapture capture;
    window.componentComplete();
    QCOMPARE(window.flags(), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    QCOMPARE(capture.count(QLatin1Char('I'), QStringLiteral("macOS window properties set for shadow window")), 1);

    window.setTopmost(false);
    window.componentComplete();
    QCOMPARE(window.flags(), Qt::WindowFlags(Qt::FramelessWindowHint));
  }

  void recreatedNativeWindowKeepsStaysOnTop() {
    ShadowWindow window;
    window.setTopmost(true);
    window.componentComplete();
    window.show();
    window.destroy();
    window.create();
    QCOMPARE(window.flags(), Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  }

  void activationIsReported() {
    ShadowWindow window;
    window.resize(100, 80);
    QWindow other;
    other.resize(100, 80);
    QSignalSpy activation(&window, &ShadowWindow::windowActivationChanged);
    window.show();
    window.requestActivate();
    QTRY_VERIFY(window.isActive());
    QTRY_VERIFY(!activation.isEmpty());
    QCOMPARE(activation.last().at(0).toBool(), true);

    other.show();
    other.requestActivate();
    QTRY_VERIFY(other.isActive());
    QTRY_COMPARE(activation.last().at(0).toBool(), false);
  }

  void toolWindowFilterLeavesOtherEventsAlone_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("deferred deletion") << int(QEvent::DeferredDelete);
    QTest::newRow("timer") << int(QEvent::Timer);
    QTest::newRow("socket activation") << int(QEvent::SockAct);
    QTest::newRow("queued call") << int(QEvent::MetaCall);
    QTest::newRow("child removed") << int(QEvent::ChildRemoved);
    QTest::newRow("hide") << int(QEvent::Hide);
  }
  // The filters see every event of the application, also those of objects whose memory is
  // already gone (a dropped connection's socket among a flood of them): for events other than a
  // window's show, expose and move they must not touch the object. The sanitizer build stops at
  // once when one does.
  void toolWindowFilterLeavesOtherEventsAlone() {
    QFETCH(int, type);
    auto object = std::make_unique<QObject>();
    QObject* gone = object.get();
    object.reset();

    QEvent event(static_cast<QEvent::Type>(type));
    ToolWindowFilter filter;
    QVERIFY(!filter.eventFilter(gone, &event));
    PositionFilter position;
    QVERIFY(!position.eventFilter(gone, &event));
  }

  void aboutTextsFromTheRecord() {
    KOV::Info info;
    info.commit = QStringLiteral("Commit: ") + QString(40, QLatin1Char('a'));
    info.version = QStringLiteral("1.1.0");
    info.rights = QStringLiteral("Rights");
    info.appName = QStringLiteral("Corvane Zorva Controller");
    info.buildDate = QStringLiteral("Oct 08 2026 10:08:10");
    info.buildCount = QStringLiteral("0");
    const KOV::AboutModel about(info);
    QCOMPARE(about.BuildInfo(), QStringLiteral("Build Date: Oct 08 2026 10:08:10\nBuild Count: 0"));
    QCOMPARE(about.property("buildInfo").toString(), about.BuildInfo());
    QCOMPARE(about.property("commitInfo").toString(), info.commit);
    QCOMPARE(about.property("appName").toString(), info.appName);
    QCOMPARE(about.property("version").toString(), info.version);
    QCOMPARE(about.property("copyright").toString(), info.rights);
    QCOMPARE(about.property("userAgreement").toString(), QString());
    QCOMPARE(about.property("privacyPolicy").toString(), QString());
    QCOMPARE(about.GetOpenSourceLicense(), QString());
  }

  void recordOfThisBuild() {
    const KOV::Info info = KOV::Info::FromBuild();
    QVERIFY2(QRegularExpression(QStringLiteral("^Commit: [0-9a-f]{40}$")).match(info.commit).hasMatch(),
             qPrintable(info.commit));
    QVERIFY2(QRegularExpression(QStringLiteral("^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d\\d \\d{4} "
                                               "\\d\\d:\\d\\d:\\d\\d$"))
                 .match(info.buildDate)
                 .hasMatch(),
             qPrintable(info.buildDate));
    QCOMPARE(info.version, QStringLiteral("1.1.0"));
    QCOMPARE(info.appName, QStringLiteral("Corvane Zorva Controller"));
    QCOMPARE(info.buildCount, QStringLiteral("0"));
    QVERIFY(info.userAgreement.isEmpty());
    QVERIFY(!info.rights.isEmpty());
  }
};

QTEST_MAIN(ShellWindowsTest)
#include "test_shell_windows.moc"
