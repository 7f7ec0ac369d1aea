// The composition root: its getters before and after Init, every registered QML name resolving
// from one snippet, the read-only DeviceInfo, the device hand-over to the view models, and the
// real main window over the real registrations turning signals into windows and popups.
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QTest>

#include <memory>

#include "app/services/model_manager.h"
#include "app/view/systemtray/system_tray_icon.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/helper/helper.h"
#include "utilities/platform/outside_actions.h"

using KOV::ModelManager;

namespace {

// Every name registered so far, each read once.
const char kSnippet[] = R"(
import QtQuick
import KOV 1.0 as Kov
import CorUI 1.0
import CorIcon 1.0
import CorTS 1.0
import Corva.ts 1.0
import SystemTrayIcon 1.0
import FluFrameless 1.0
import CommonEnums 1.0
import ShadowWindow 1.0

QtObject {
    property var singletons: [Kov.DeviceCommandModel, Kov.BindingCommandModel, Kov.UserInformation, Kov.AppUpgradeTask,
        Kov.FirmWareUpgradeTask, Kov.ModelUpgradeTask, Kov.Settings, Kov.Develop, Kov.QmlHelper, Kov.DeviceController,
        Kov.EventReport, Kov.ComponentTimer, Kov.AboutModel, CorUI, CorIcon, TS, CorvaTS,
        Kov.GeneralSettingsModel, Kov.AudioDeviceSortProxyViewModel, Kov.MonitorMeetingViewModel]
    property var names: [Kov.AboutModel.appName, TS.corTr("exit.app"), CorUI.bg01]
    property CommonEnums enums: CommonEnums {}
    property FluFrameless flu: FluFrameless {}
    property Component tray: Component { SystemTrayIcon {} }
    property Component window: Component { ShadowWindow {} }
}
)";

}  // namespace

class CompositionTest : public QObject {
  Q_OBJECT

  // One engine for the whole program: instance singletons serve a single engine.
  std::unique_ptr<QQmlApplicationEngine> engine_;

 private slots:
  void initTestCase() {
    KOV::OutsideActions::setInstance(std::make_shared<KOV::RecordingOutsideActions>());
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
    KOV::CorTranslator::GetInstance()->load(KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
    // The view models' own cloud requests (the controller's version check) go to a closed port.
    for (int host = 0; host <= static_cast<int>(KOV::CloudHost::CrashCollector); ++host)
      KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(host), QStringLiteral("https://127.0.0.1:9"));
  }

  void gettersAreEmptyBeforeInit() {
    QVERIFY(!ModelManager::GetInstance()->GetUserInformationViewModel());
    QVERIFY(!ModelManager::GetInstance()->GetComponentTimer());
  }

  void everyRegisteredNameResolves() {
    ModelManager::GetInstance()->Init();
    QVERIFY(ModelManager::GetInstance()->GetUserInformationViewModel());
    QVERIFY(ModelManager::GetInstance()->GetComponentTimer());

    engine_ = std::make_unique<QQmlApplicationEngine>();
    QQmlEngine& engine = *engine_;
    QQmlComponent component(&engine);
    component.setData(kSnippet, QUrl(QStringLiteral("qrc:/test/snippet.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    const QVariantList singletons = object->property("singletons").toList();
    QCOMPARE(singletons.size(), 20);
    for (int i = 0; i < singletons.size(); ++i) QVERIFY2(singletons[i].value<QObject*>(), qPrintable(QString::number(i)));
    const QVariantList names = object->property("names").toList();
    QCOMPARE(names[0].toString(), QStringLiteral("Corvane Zorva Controller"));
    QCOMPARE(names[1].toString(), KOV::CorTranslator::GetInstance()->Str(QStringLiteral("exit.app")));

    // The windows and the tray icon can be made; DeviceInfo cannot.
    for (const char* name : {"tray", "window"}) {
      auto* made = object->property(name).value<QQmlComponent*>();
      QVERIFY(made);
      std::unique_ptr<QObject> instance(made->create());
      QVERIFY2(instance, qPrintable(made->errorString()));
    }
    QQmlComponent info(&engine);
    info.setData("import KOV 1.0 as Kov\nKov.DeviceInfo {}\n", QUrl(QStringLiteral("qrc:/test/info.qml")));
    QTest::ignoreMessage(QtWarningMsg, "QQmlComponent: Component is not ready");
    std::unique_ptr<QObject> none(info.create());
    QVERIFY(!none);
    QVERIFY2(info.errorString().contains(QStringLiteral("DeviceInfo is read-only")), qPrintable(info.errorString()));
  }

  // An empty device reaches the view models without harm, as when the last device goes away.
  void emptyDeviceIsHandedOver() {
    std::shared_ptr<KOV::KovDevice> none;
    ModelManager::GetInstance()->SetDevice(none);
    QVERIFY(ModelManager::GetInstance()->GetUserInformationViewModel());
  }

  // Both Wi-Fi lists show one item model, a new one after every hand-over.
  void wifiListsShareTheItemModelOfEachHandOver() {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport KOV 1.0 as Kov\nQtObject {\n"
                      "  property var known: Kov.KnownWifiModel\n  property var other: Kov.OtherWifiModel\n"
                      "  property var connected: Kov.ConnectedWifiViewModel\n}\n",
                      QUrl(QStringLiteral("qrc:/test/wifi.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* known = qobject_cast<QSortFilterProxyModel*>(object->property("known").value<QObject*>());
    auto* other = qobject_cast<QSortFilterProxyModel*>(object->property("other").value<QObject*>());
    QVERIFY(known && other && known != other);
    QVERIFY(object->property("connected").value<QObject*>());

    std::shared_ptr<KOV::KovDevice> none;
    ModelManager::GetInstance()->SetDevice(none);
    const QPointer<QAbstractItemModel> first = known->sourceModel();
    QVERIFY(first);
    QCOMPARE(other->sourceModel(), first.data());
    ModelManager::GetInstance()->SetDevice(none);
    QVERIFY(!first);  // the previous item model is gone
    QVERIFY(known->sourceModel());
    QCOMPARE(other->sourceModel(), known->sourceModel());
    QCOMPARE(known->property("itemCount").toInt(), 0);
  }

  // kov.qml over the registrations: the tray's, the notification bridge's and the settings
  // store's signals open the windows and popups they name; the registered objects outlive the
  // engine.
  void mainWindowTurnsSignalsIntoWindows() {
    QQmlApplicationEngine* engine = engine_.get();
    QVERIFY(engine);
    engine->load(QUrl(QStringLiteral("qrc:/qml/main_window/kov.qml")));
    QCOMPARE(engine->rootObjects().size(), 1);
    auto* main = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
    QVERIFY(main);
    auto* tray = main->findChild<KOV::SystemTrayIcon*>();
    QVERIFY(tray);
    auto window = [main](const char* name) {
      auto* found = main->findChild<QQuickWindow*>(QLatin1String(name));
      if (!found) qWarning("no window %s", name);
      return found;
    };
    auto popup = [main](const char* name) { return main->findChild<QObject*>(QLatin1String(name)); };
    QTRY_VERIFY(main->isVisible());  // the first show

    KOV::AppSettings* settings = KOV::AppSettings::Singleton();
    emit tray->showAboutChanged();
    QTRY_VERIFY(window("aboutWindow")->isVisible());
    QTRY_VERIFY(!main->isVisible());
    QTRY_VERIFY(settings->aboutVisible());
    emit tray->showSettingChanged();
    QTRY_VERIFY(window("userSettingsWindow")->isVisible());
    QTRY_VERIFY(settings->userSettingVisible());
    emit tray->showDevelopChanged();
    QTRY_VERIFY(window("developWindow")->isVisible());
    QTRY_VERIFY(settings->developVisible());

    // Centred on the available area of the tray icon's screen.
    const QRect area = tray->screenAvailableGeometry();
    QQuickWindow* about = window("aboutWindow");
    QCOMPARE(about->x(), area.x() + (area.width() - about->width()) / 2);
    QCOMPARE(about->y(), area.y() + (area.height() - about->height()) / 2);

    KOV::QmlHelper* helper = KOV::QmlHelper::Singleton();
    emit helper->openMainByClickDock();
    QTRY_VERIFY(main->isVisible());
    emit helper->netWorkError();
    QTRY_VERIFY(popup("networkErrorPopup")->property("opened").toBool());
    emit settings->hideMainWin();
    QTRY_VERIFY(!main->isVisible());
    emit helper->remindReStartPc();
    QTRY_VERIFY(popup("remindRestartPcPopup")->property("opened").toBool());
    QTRY_VERIFY(main->isVisible());
    emit helper->openMainByClickDock();
    QTRY_VERIFY(!main->isVisible());
    emit settings->showMainWin();
    QTRY_VERIFY(main->isVisible());
    emit helper->notifyUserConnectWifi();
    QTRY_COMPARE(popup("toastList")->property("toasts").toList().size(), 1);

    QPointer<QObject> userInformation = ModelManager::GetInstance()->GetUserInformationViewModel().get();
    QPointer<QObject> helperAlive = helper;
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(userInformation);
    QVERIFY(helperAlive);
  }
};

QTEST_MAIN(CompositionTest)
#include "test_composition.moc"
