/*
 * Checks the permission functions of permissions.h from outside: a test installs a fake capture
 * probe, calls a check, then compares the returned status, the log lines and the modal alerts
 * recorded in place of real ones. A screen-capture check takes its answer from the probe, and an
 * earlier prompt decides whether a denied one leads to an alert. That memory, the probe and the
 * recorder are process-wide, so init() and cleanup() set them up and clear them around every test
 * function and data row. Alerts arrive through the event loop, so a test has to let it run before
 * it can count them.
 */
#include <QTest>

#include <QGuiApplication>

#include <memory>

#include "foundation/log/log_capture.h"
#include "utilities/platform/outside_actions.h"
#include "utilities/platform/permissions.h"

using KOV::OutsideActions;
using KOV::RecordingOutsideActions;
using Action = RecordingOutsideActions::Action;

class PermissionsTest : public QObject {
  Q_OBJECT
 private:
  std::shared_ptr<RecordingOutsideActions> recorder_;

  // Recounts the whole recording at each call, so the result is the total since init(), not since
  // the previous check.
  int alertsShown() const {
    int n = 0;
    for (const auto& action : recorder_->actions()) n += action.kind == Action::RunModalAlert ? 1 : 0;
    return n;
  }

 private slots:
  void init() {
    recorder_ = std::make_shared<RecordingOutsideActions>();
    OutsideActions::setInstance(recorder_);
    // The memory of an earlier prompt outlives a test function. Without this reset the "first
    // prompt" row would depend on which rows ran before it.
    ResetScreenCaptureAskedForTest();
  }
  void cleanup() {
    SetScreenCaptureProbeForTest({});
    OutsideActions::setInstance(nullptr);
    recorder_.reset();
  }

  // In these rows 3 goes with a "granted" log line, 2 with "denied", and 0 with a type that is
  // answered without logging. The captureWorks column matters for type 3: the rows for types 0 to
  // 2 leave it false and still expect 3.
  void answers_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("prompt");
    QTest::addColumn<bool>("captureWorks");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logLine");  // empty: nothing logged
    QTest::newRow("microphone") << 0 << false << false << 3 << "[macOS] Permission for audio device access.granted";
    QTest::newRow("microphone, prompting") << 0 << true << false << 3
                                           << "[macOS] Permission for audio device access.granted";
    QTest::newRow("camera") << 1 << true << false << 3 << "[macOS] Permission for video device access.granted";
    QTest::newRow("accessibility") << 2 << true << false << 3 << "[macOS] Permission for accessibilitygranted";
    QTest::newRow("screen granted") << 3 << false << true << 3 << "[macOS] Permission for screen capturegranted";
    QTest::newRow("screen granted, prompting") << 3 << true << true << 3
                                               << "[macOS] Permission for screen capturegranted";
    QTest::newRow("screen denied") << 3 << false << false << 2 << "[macOS] Permission for screen capturedenied";
    QTest::newRow("screen denied, first prompt") << 3 << true << false << 2
                                                 << "[macOS] Permission for screen capturedenied";
    QTest::newRow("type 4") << 4 << true << true << 0 << "";
    QTest::newRow("type -1") << -1 << false << true << 0 << "";
  }
  void answers() {
    QFETCH(int, type);
    QFETCH(bool, prompt);
    QFETCH(bool, captureWorks);
    QFETCH(int, status);
    QFETCH(QString, logLine);
    SetScreenCaptureProbeForTest([captureWorks] { return captureWorks; });
    LogCapture log;

    QCOMPARE(CheckPermissionWithPrompt(static_cast<MacPermissionType>(type), prompt), status);

    if (logLine.isEmpty()) {
      QVERIFY(log.lines().isEmpty());
    } else {
      QCOMPARE(log.lines().size(), 1);
      QCOMPARE(log.count('I', logLine), 1);
    }
    // Covers the denied first prompt as well: that call returns 2 and no alert has been recorded
    // when it returns.
    QCOMPARE(alertsShown(), 0);
  }

  void alertFromTheSecondPromptOn() {
    SetScreenCaptureProbeForTest([] { return false; });
    recorder_->setAlertAnswer(0);  // the first button

    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, false), 2);
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, true), 2);
    QCOMPARE(alertsShown(), 0);
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, false), 2);
    QCOMPARE(alertsShown(), 0);
    // The alert comes once the asking call has returned (never inside a click or a device call).
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, true), 2);
    QCOMPARE(alertsShown(), 0);
    // QTRY_COMPARE keeps processing events while it waits, which gives the postponed alert its
    // chance to run; a plain QCOMPARE would still see 0 here.
    QTRY_COMPARE(alertsShown(), 1);
    // This function shares the memory of earlier prompts with CheckPermissionWithPrompt, so its
    // own first prompting call already leads to alert number two.
    QCOMPARE(CheckScreenRecordingPermission(true), 2);
    QCOMPARE(alertsShown(), 1);
    QTRY_COMPARE(alertsShown(), 2);

    // Two alerts, and the first button led nowhere.
    const auto actions = recorder_->actions();
    QCOMPARE(actions.size(), size_t{2});
    for (const auto& action : actions) {
      QCOMPARE(action.kind, Action::RunModalAlert);
      QCOMPARE(action.alert.messageKey, QStringLiteral("screen_capture.title"));
      QCOMPARE(action.alert.informativeKey, QStringLiteral("screen_capture.content"));
      QCOMPARE(action.alert.buttonKeys,
               (QStringList{QStringLiteral("screen_capture.open_setting"), QStringLiteral("screen_capture.cancel")}));
    }
  }

  void grantedNeverAlerts() {
    SetScreenCaptureProbeForTest([] { return false; });
    // Uses up the prompt that passes without an alert, so the next prompting call would alert if
    // the probe still denied.
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, true), 2);
    SetScreenCaptureProbeForTest([] { return true; });
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, true), 3);
    QCOMPARE(alertsShown(), 0);
  }

  // Uses the same granted probe as the "screen granted" row, where CheckPermissionWithPrompt
  // writes one line; this entry point returns the same 3 silently.
  void screenRecordingCheckDoesNotLog() {
    SetScreenCaptureProbeForTest([] { return true; });
    LogCapture log;
    QCOMPARE(CheckScreenRecordingPermission(false), 3);
    QVERIFY(log.lines().isEmpty());
  }

  // The real probe grabs a pixel of the primary screen, which the offscreen platform allows.
  void realProbe() {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) QSKIP("needs the offscreen platform");
    QCOMPARE(CheckPermissionWithPrompt(MacPermissionScreenCapture, false), 3);
  }
};

QTEST_MAIN(PermissionsTest)
#include "test_permissions.moc"
