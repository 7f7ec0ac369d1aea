// The QML notification bridge: every notify method and QML action emits its one signal, the mark
// result rules, the two restarts (with the outside-action recorder, so nothing is restarted) and
// what QML can reach once the object is registered.
#include <QSignalSpy>
#include <QTest>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QTimer>

#include <QCursor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>

#include <climits>
#include <functional>
#include <memory>

#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/helper.h"
#include "utilities/platform/outside_actions.h"

using KOV::QmlHelper;
using KOV::RecordingOutsideActions;
using Call = std::function<void(QmlHelper&)>;

// Lets QTest keep a Call in a data column and QFETCH it back. The macro specializes a Qt template,
// so it has to stand outside any namespace.
Q_DECLARE_METATYPE(Call)

namespace {

// Records every signal the bridge itself declares, in emission order.
class SignalLog {
 public:
  // Starting at methodOffset() leaves out what QObject declares, such as destroyed and
  // objectNameChanged. Slots and invokable methods share the same index range, hence the check of
  // the method type.
  explicit SignalLog(QmlHelper* helper) {
    const QMetaObject* meta = helper->metaObject();
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      if (method.methodType() != QMetaMethod::Signal) continue;
      // QSignalSpy can't be copied, so the vector holds pointers. The name is appended in the same
      // pass, which keeps spies_ and names_ at matching indexes for emissions().
      spies_.push_back(std::make_unique<QSignalSpy>(helper, method));
      names_ << QString::fromLatin1(method.name());
    }
  }

  // "name(arg, ...)" of every emission.
  QStringList emissions() const {
    // The result is grouped by signal in order of declaration, and ordered by time only within one
    // signal. A bool argument prints as "true" or "false", and a signal without arguments gives
    // "netWorkError()".
    QStringList out;
    for (size_t i = 0; i < spies_.size(); ++i) {
      for (const QList<QVariant>& args : *spies_[i]) {
        QStringList texts;
        for (const QVariant& arg : args) texts << arg.toString();
        out << names_[int(i)] + QLatin1Char('(') + texts.join(QStringLiteral(", ")) + QLatin1Char(')');
      }
    }
    return out;
  }

 private:
  std::vector<std::unique_ptr<QSignalSpy>> spies_;
  QStringList names_;
};

}  // namespace

class QmlHelperTest : public QObject {
  Q_OBJECT

 private:
  std::shared_ptr<RecordingOutsideActions> recorder_;
  // The process-wide object, shared by all tests, so whatever state one test leaves in it is seen
  // by the next.
  QmlHelper* helper() { return QmlHelper::Singleton(); }

  int rebootRequests() const {
    int n = 0;
    for (const auto& action : recorder_->actions()) n += action.kind == RecordingOutsideActions::Action::RebootComputer;
    return n;
  }

 private slots:
  void initTestCase() {
    // Has to run before anything asks for a standard path: the settings object used below then
    // writes under Qt's test location instead of the user's own folders. The two names become part
    // of application-specific paths.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  }

  void init() {
    // A fresh recorder for each data row makes its counts start at zero.
    recorder_ = std::make_shared<RecordingOutsideActions>();
    KOV::OutsideActions::setInstance(recorder_);
  }

  void cleanup() {
    KOV::OutsideActions::setInstance(nullptr);
    // QTest runs cleanup() after a failed row too, so the locale that communityLink() forces can't
    // leak into later tests.
    KOV::Helper::SetSystemLocaleForTest(std::nullopt);
  }

  // Each row pairs one call with the full text SignalLog should produce for it.
  void eachCallEmitsItsSignal_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("emission");

    // The error text passed in does not reach QML: the expected signal has no argument.
    QTest::newRow("OccurredNetWorkError") << Call([](QmlHelper& h) { h.OccurredNetWorkError("get.user.info.failed"); })
                                          << "netWorkError()";
    QTest::newRow("RemindReStartPc") << Call([](QmlHelper& h) { h.RemindReStartPc(); }) << "remindReStartPc()";
    QTest::newRow("NotifyCloseSettingPage") << Call([](QmlHelper& h) { h.NotifyCloseSettingPage(); })
                                            << "closeSettingPage()";
    QTest::newRow("NotifyConnectWifi") << Call([](QmlHelper& h) { h.NotifyConnectWifi(); })
                                       << "notifyUserConnectWifi()";
    QTest::newRow("NotifyOpenWifiSetting") << Call([](QmlHelper& h) { h.NotifyOpenWifiSetting(); })
                                           << "notifyOpenWifiSetting()";
    QTest::newRow("NotifyUnbindConfirm true") << Call([](QmlHelper& h) { h.NotifyUnbindConfirm(true); })
                                              << "notifyUnbindConfirm(true)";
    QTest::newRow("NotifyUnbindConfirm false") << Call([](QmlHelper& h) { h.NotifyUnbindConfirm(false); })
                                               << "notifyUnbindConfirm(false)";
    QTest::newRow("ProcessClickDock") << Call([](QmlHelper& h) { h.ProcessClickDock(); }) << "openMainByClickDock()";
    QTest::newRow("NotifyMarkResult") << Call([](QmlHelper& h) { h.NotifyMarkResult(1); }) << "notifyMarkResult(1)";
    QTest::newRow("NotifyOpMeetError") << Call([](QmlHelper& h) { h.NotifyOpMeetError(42); })
                                       << "notifyOpMeetError(42)";
    QTest::newRow("autoSessionRemindStart") << Call([](QmlHelper& h) { h.autoSessionRemindStart(); })
                                            << "openAutoSessionRemindStart()";
    QTest::newRow("autoSessionRemindStop") << Call([](QmlHelper& h) { h.autoSessionRemindStop(); })
                                           << "openAutoSessionRemindStop()";
    QTest::newRow("hideAutoSessionRemind") << Call([](QmlHelper& h) { h.hideAutoSessionRemind(); })
                                           << "closeAutoSessionRemind()";
    QTest::newRow("languageChangedApp reads the stored language") << Call([](QmlHelper& h) {
      // The language is stored on the settings object, whose own signals SignalLog does not watch.
      // The single expected emission is therefore the one made by the bridge.
      KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("ja"));
      h.languageChangedApp();
    }) << "languageChanged(ja)";
    QTest::newRow("quitApp emits nothing") << Call([](QmlHelper& h) { h.quitApp(QStringLiteral("system_tray")); })
                                           << QString();
  }

  void eachCallEmitsItsSignal() {
    QFETCH(Call, call);
    QFETCH(QString, emission);
    // The spies attach just before the call and go away with the row, so emissions from other rows
    // are not counted.
    SignalLog log(helper());
    call(*helper());
    // Compares the complete list: a second emission, or one of another signal, fails the row just
    // as a missing one does.
    QCOMPARE(log.emissions(), emission.isEmpty() ? QStringList() : QStringList{emission});
  }

  // A failed settings write is marked once: one change, whatever follows.
  void settingsWriteFailureMarkedOnce() {
    // A separate object rather than the singleton, because the mark stays set after the first
    // failure and would remain for the other tests.
    QmlHelper helper;
    QSignalSpy changed(&helper, &QmlHelper::settingsWriteFailedChanged);
    QVERIFY(!helper.settingsWriteFailed());
    helper.NotifySettingsWriteFailed();
    helper.NotifySettingsWriteFailed();
    QVERIFY(helper.settingsWriteFailed());
    QCOMPARE(changed.count(), 1);
  }

  // Statuses 0 and 1 give the mark signal alone, and the other rows expect the windows to be shown
  // first. The negative rows pin down an unsigned comparison: -1 becomes 4294967295 and INT_MIN
  // becomes 2147483648, both above 1, whereas a signed test for "at most 1" would put them with
  // the mark-only group.
  void markResult_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("order");
    const QStringList markOnly{QStringLiteral("notifyMarkResult")};
    const QStringList windowsFirst{QStringLiteral("showCurrentWindow"), QStringLiteral("notifyMarkResult")};
    QTest::newRow("0 mark succeeded") << 0 << markOnly;
    QTest::newRow("1 mark failed") << 1 << markOnly;
    QTest::newRow("2 screenshot succeeded") << 2 << windowsFirst;
    QTest::newRow("3 screenshot failed") << 3 << windowsFirst;
    QTest::newRow("4 screenshots pending") << 4 << windowsFirst;
    QTest::newRow("5 unknown") << 5 << windowsFirst;
    QTest::newRow("-1 taken unsigned") << -1 << windowsFirst;
    QTest::newRow("INT_MIN taken unsigned") << INT_MIN << windowsFirst;
  }

  void markResult() {
    QFETCH(int, status);
    QFETCH(QStringList, order);
    QStringList seen;
    // Owns both connections. It is declared after seen and so destroyed before it, which
    // disconnects the lambdas from the two long-lived senders before their reference to seen
    // dangles.
    QObject context;
    connect(KOV::AppSettings::Singleton(), &KOV::AppSettings::showCurrentWindow, &context,
            [&seen] { seen << QStringLiteral("showCurrentWindow"); });
    connect(helper(), &QmlHelper::notifyMarkResult, &context, [&seen, status](int value) {
      // A failing QCOMPARE returns from the lambda alone. The name is then not appended, so the
      // comparison of the order below fails too.
      QCOMPARE(value, status);
      seen << QStringLiteral("notifyMarkResult");
    });
    // Receiver and senders live in this thread, so the handlers run inside the call and seen can
    // be compared straight afterwards.
    helper()->NotifyMarkResult(status);
    QCOMPARE(seen, order);
  }

  // The two paths differ in how they end: restartApp leaves the event loop with 711 and asks for
  // no reboot, while restartRoot leaves it with 0 and records one reboot request.
  void restarts_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("rebootRequests");
    QTest::newRow("restartApp") << "restartApp" << 711 << 0;
    QTest::newRow("restartRoot") << "restartRoot" << 0 << 1;
  }

  void restarts() {
    QFETCH(QString, method);
    QFETCH(int, exitCode);
    QFETCH(int, rebootRequests);
    // The call runs inside the application's event loop, as it does when QML calls it.
    QTimer::singleShot(0, helper(), [this, method] {
      // Looks the method up by name, as QML does; invokeMethod returns false if the method is not
      // exposed to the meta-object system.
      QVERIFY(QMetaObject::invokeMethod(helper(), method.toLatin1().constData()));
    });
    // Turns a restart that never ends the loop into a failure after 10 seconds instead of a hang;
    // -12345 matches no expected exit code. As a local object the timer is gone before the next
    // row.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-12345); });
    guard.start(10000);
    QCOMPARE(QCoreApplication::exec(), exitCode);
    // The fetched local variable hides the member function of the same name, hence "this->".
    QCOMPARE(this->rebootRequests(), rebootRequests);
  }

  // China and Taiwan share the language here and differ in territory, so the rows show that the
  // territory decides whether there is a link.
  void communityLink_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<bool>("empty");
    QTest::newRow("China") << QLocale(QLocale::Chinese, QLocale::China) << true;
    QTest::newRow("Taiwan") << QLocale(QLocale::Chinese, QLocale::Taiwan) << false;
    QTest::newRow("United States") << QLocale(QLocale::English, QLocale::UnitedStates) << false;
  }

  void communityLink() {
    QFETCH(QLocale, locale);
    QFETCH(bool, empty);
    // Must come before the query, which then answers for this locale instead of the machine's.
    KOV::Helper::SetSystemLocaleForTest(locale);
    const QString link = helper()->getUrlBySystemRegion();
    QCOMPARE(link.isEmpty(), empty);
    // Ties the QML-facing method to the helper function, so the two can't drift apart while both
    // still pass the check for emptiness.
    QCOMPARE(link, KOV::Helper::GetUrlBySystemRegion());
  }

  void screenQueries() {
    QScreen* primary = QGuiApplication::primaryScreen();
    QVERIFY(primary);
    QCOMPARE(helper()->screenAvailableGeometry(), primary->availableGeometry());
    QVERIFY(!helper()->screenAvailableGeometry().isEmpty());
    // Places the pointer at a known spot first. Comparing with QCursor::pos() shows that the
    // method reports the global position, and comparing with the literal point shows that the move
    // took effect.
    QCursor::setPos(primary, QPoint(12, 34));
    QCOMPARE(helper()->getMouseCursor(), QCursor::pos());
    QCOMPARE(helper()->getMouseCursor(), QPoint(12, 34));
  }

  void reachableFromQml() {
    // Publishes the existing object instead of letting the engine create one, and has to precede
    // the import of KOV in the component below.
    qmlRegisterSingletonInstance("KOV", 1, 0, "QmlHelper", helper());
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The expressions with typeof separate plain C++ methods, which QML sees as undefined, from
    // invokable ones. markStatus starts at -100 so that the 0 sent later can only come from the
    // signal handler.
    component.setData(R"(
      import QtQml
      import KOV 1.0
      QtObject {
        property int markStatus: -100
        property bool notifyMethodsHidden: typeof QmlHelper.NotifyMarkResult === "undefined"
                                           && typeof QmlHelper.OccurredNetWorkError === "undefined"
        property bool invokablesVisible: typeof QmlHelper.restartApp === "function"
                                         && typeof QmlHelper.getUrlBySystemRegion === "function"
        property rect area: QmlHelper.screenAvailableGeometry()
        property Connections listener: Connections {
          target: QmlHelper
          function onNotifyMarkResult(status) { markStatus = status }
        }
      }
    )",
                      QUrl());
    // create() hands ownership to the caller and gives null on an error, whose text is printed
    // below. The root is declared after the engine and therefore destroyed before it.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    QVERIFY(root->property("notifyMethodsHidden").toBool());
    QVERIFY(root->property("invokablesVisible").toBool());
    QCOMPARE(root->property("area").toRect(), helper()->screenAvailableGeometry());
    helper()->NotifyMarkResult(0);
    QCOMPARE(root->property("markStatus").toInt(), 0);
    // With JavaScript ownership the engine could delete the singleton, leaving Singleton()
    // pointing at a dead object.
    QCOMPARE(QQmlEngine::objectOwnership(helper()), QQmlEngine::CppOwnership);
  }
};

QTEST_MAIN(QmlHelperTest)
#include "test_qml_helper.moc"
