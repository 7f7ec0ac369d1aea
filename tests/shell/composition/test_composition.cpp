// The composition root: its getters before and after Init, every registered QML name resolving
// from one snippet, the read-only DeviceInfo, the device hand-over to the view models, and the
// real main window over the real registrations turning signals into windows and popups, and its
// settings windows driving the real settings store, translator, account and local cloud.
// The process runs in a temporary home of its own (see main), so that the launch-at-login entry
// the user settings window writes can never reach a real user's folders.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaProperty>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardItem>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QTest>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "app/services/model_manager.h"
#include "app/single_application/kov_application.h"
#include "app/view/systemtray/system_tray_icon.h"
#include "app/view_model/audio/audio_device_view_model.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "cloudsim/cloud_server.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/common/develop.h"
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

const cloudsim::Endpoint kLogout = cloudsim::Endpoint::any("POST", "/account/service/logout");

// An item under root (visual children included) by its object name.
QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems())
    if (QQuickItem* found = FindItem(child, name)) return found;
  return nullptr;
}

// An item of a window by its object name.
QQuickItem* Item(QQuickWindow* window, const char* name) {
  QQuickItem* item = window ? FindItem(window->contentItem(), QLatin1String(name)) : nullptr;
  if (!item) qWarning("no item %s", name);
  return item;
}

// A left click at a point of an item, given in the item's coordinates.
void ClickAt(QQuickItem* item, QPointF at) {
  QTest::mouseClick(item->window(), Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
}

// Whether a text item under root shows text.
bool ShowsText(QQuickItem* root, const QString& text) {
  if (root->property("text").toString() == text) return true;
  for (QQuickItem* child : root->childItems())
    if (ShowsText(child, text)) return true;
  return false;
}

// What the program's QML reads of the "KOV" singletons: singleton -> member names, from every
// "Kov.<Singleton>.<member>" of the QML resource tree, and from "<name>.<member>" where a file
// keeps a singleton in a property ("property var <name>: Kov.<Singleton>").
std::map<QString, std::set<QString>> QmlReadsOfSingletons() {
  static const QRegularExpression direct(QStringLiteral(R"(\bKov\.([A-Z]\w*)\.([A-Za-z_]\w*))"));
  static const QRegularExpression kept(
      QStringLiteral(R"(property\s+\w+\s+(\w+)\s*:\s*Kov\.([A-Z]\w*)\s*$)"), QRegularExpression::MultilineOption);
  std::map<QString, std::set<QString>> reads;
  QDirIterator files(QStringLiteral(":/qml"), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(file.readAll());
    for (const QRegularExpressionMatch& m : direct.globalMatch(text)) reads[m.captured(1)].insert(m.captured(2));
    for (const QRegularExpressionMatch& k : kept.globalMatch(text)) {
      const QRegularExpression use(QStringLiteral(R"(\b%1\.([A-Za-z_]\w*))").arg(k.captured(1)));
      for (const QRegularExpressionMatch& m : use.globalMatch(text)) reads[k.captured(2)].insert(m.captured(1));
    }
  }
  return reads;
}

}  // namespace

class CompositionTest : public QObject {
  Q_OBJECT

  // One engine for the whole program: instance singletons serve a single engine.
  std::unique_ptr<QQmlApplicationEngine> engine_;
  cloudsim::CloudServer cloud_;
  const QString home_;

  QQuickWindow* Window(const char* name) const {
    auto* found = engine_ ? engine_->rootObjects().value(0)->findChild<QQuickWindow*>(QLatin1String(name)) : nullptr;
    if (!found) qWarning("no window %s", name);
    return found;
  }

 public:
  explicit CompositionTest(QString home) : home_(std::move(home)) {}

 private slots:
  void initTestCase() {
    KOV::OutsideActions::setInstance(std::make_shared<KOV::RecordingOutsideActions>());
    KOV::AppSettings::Singleton()->setCurLanguage(QStringLiteral("English"));
    KOV::CorTranslator::GetInstance()->load(KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("English")));
    // The account service is the local cloud; the view models' other cloud requests (the
    // controller's version check) go to a closed port.
    cloudsim::CloudServer::installTrust();
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    for (int host = 0; host <= static_cast<int>(KOV::CloudHost::CrashCollector); ++host)
      KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(host), QStringLiteral("https://127.0.0.1:9"));
    const std::pair<KOV::CloudHost, cloudsim::Host> accounts[] = {
        {KOV::CloudHost::OpenApiTest, cloudsim::Host::OpenApiTest},
        {KOV::CloudHost::OpenApiPreRelease, cloudsim::Host::OpenApiPreRelease},
        {KOV::CloudHost::OpenApiRelease, cloudsim::Host::OpenApiRelease}};
    for (const auto& [program, local] : accounts)
      KOV::CloudHosts::SetForTest(program, QString::fromLatin1(cloud_.url(local)));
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
  // Every member the program's QML reads of a registered singleton exists; a property notifies
  // through "<property>Changed" (so a binding follows it), apart from the exceptions below.
  void qmlReadsNotify_data() {
    QTest::addColumn<QString>("singleton");
    QTest::addColumn<QString>("member");
    for (const auto& [singleton, members] : QmlReadsOfSingletons()) {
      for (const QString& member : members)
        QTest::newRow(qPrintable(singleton + QLatin1Char('.') + member)) << singleton << member;
    }
  }

  void qmlReadsNotify() {
    QFETCH(QString, singleton);
    QFETCH(QString, member);
    // Properties that intentionally notify through another signal ("" = none). Constant
    // properties need no signal.
    static const std::map<QString, QString> exceptions = {
        {QStringLiteral("DeviceController.deviceCount"), QStringLiteral("deviceListChanged")},
        {QStringLiteral("DeviceCommandModel.pucSoundSourceSwitch"), QStringLiteral("pucSoundSourceChanged")},
        // Derived from the device name: it changes with it.
        {QStringLiteral("BindingCommandModel.kovDevNamed"), QStringLiteral("kovDevNameChanged")},
    };
    QVERIFY(engine_);
    const int type = qmlTypeId("KOV", 1, 0, qPrintable(singleton));
    QVERIFY2(type >= 0, qPrintable(singleton + QStringLiteral(" is not registered")));
    QObject* object = engine_->singletonInstance<QObject*>(type);
    QVERIFY(object);
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfProperty(qPrintable(member));
    if (index < 0) {
      // A call or a signal (method), or an enumeration value.
      bool found = false;
      for (int i = 0; i < meta->methodCount() && !found; ++i) found = meta->method(i).name() == member.toUtf8();
      for (int i = 0; i < meta->enumeratorCount() && !found; ++i) {
        bool ok = false;
        meta->enumerator(i).keyToValue(qPrintable(member), &ok);
        found = ok;
      }
      QVERIFY2(found, qPrintable(singleton + QLatin1Char('.') + member + QStringLiteral(" does not exist")));
      return;
    }
    const QMetaProperty property = meta->property(index);
    const QString key = singleton + QLatin1Char('.') + member;
    const auto exception = exceptions.find(key);
    const QString expected = exception != exceptions.end() ? exception->second : member + QStringLiteral("Changed");
    if (property.isConstant()) return;
    const QString actual = property.hasNotifySignal() ? QString::fromLatin1(property.notifySignal().name()) : QString();
    QVERIFY2(actual == expected,
             qPrintable(key + QStringLiteral(" notifies through \"") + actual + QStringLiteral("\", not \"") + expected +
                        QStringLiteral("\"")));
  }


  // An empty device reaches the view models without harm, as when the last device goes away.
  void emptyDeviceIsHandedOver() {
    std::shared_ptr<KOV::KovDevice> none;
    ModelManager::GetInstance()->SetDevice(none);
    QVERIFY(ModelManager::GetInstance()->GetUserInformationViewModel());
  }

  // Every hand-over makes a new Wi-Fi item model, shown by both Wi-Fi lists (the remembered
  // networks and the others), and a new audio device list, shown by the audio proxy.
  void handOverMakesNewItemModels() {
    QVERIFY(engine_);
    QQmlComponent component(engine_.get());
    component.setData("import QtQuick\nimport KOV 1.0 as Kov\nQtObject {\n"
                      "  property var known: Kov.KnownWifiModel\n  property var other: Kov.OtherWifiModel\n"
                      "  property var connected: Kov.ConnectedWifiViewModel\n"
                      "  property var audio: Kov.AudioDeviceSortProxyViewModel\n}\n",
                      QUrl(QStringLiteral("qrc:/test/wifi.qml")));
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* known = qobject_cast<QSortFilterProxyModel*>(object->property("known").value<QObject*>());
    auto* other = qobject_cast<QSortFilterProxyModel*>(object->property("other").value<QObject*>());
    auto* audio = qobject_cast<QSortFilterProxyModel*>(object->property("audio").value<QObject*>());
    QVERIFY(known && other && audio && known != other);
    QVERIFY(object->property("connected").value<QObject*>());

    std::shared_ptr<KOV::KovDevice> none;
    QPointer<QAbstractItemModel> wifiBefore = known->sourceModel();
    QPointer<QAbstractItemModel> audioBefore = audio->sourceModel();
    for (int round = 0; round < 2; ++round) {
      ModelManager::GetInstance()->SetDevice(none);
      QVERIFY(!wifiBefore);  // the previous models are gone
      QVERIFY(!audioBefore);
      auto* items = qobject_cast<KOV::WifiControlViewModelImpl*>(known->sourceModel());
      QVERIFY(items);
      QCOMPARE(other->sourceModel(), items);
      QCOMPARE(known->property("itemCount").toInt(), 0);
      QVERIFY(qobject_cast<KOV::AudioDeviceViewModel*>(audio->sourceModel()));
      wifiBefore = items;
      audioBefore = audio->sourceModel();
    }

    // The remembered network shows in the first list, the other one in the second.
    auto* items = qobject_cast<KOV::WifiControlViewModelImpl*>(known->sourceModel());
    for (const auto& [name, remembered] : {std::pair{"home", 1}, std::pair{"cafe", 0}}) {
      auto* row = new QStandardItem;  // owned by the item model
      row->setData(QString::fromLatin1(name), KOV::CommonEnums::WifiRoleName);
      row->setData(remembered, KOV::CommonEnums::WifiRolePwdRecord);
      items->appendRow(row);
    }
    QCOMPARE(known->rowCount(), 1);
    QCOMPARE(known->index(0, 0).data(KOV::CommonEnums::WifiRoleName).toString(), QStringLiteral("home"));
    QCOMPARE(other->rowCount(), 1);
    QCOMPARE(other->index(0, 0).data(KOV::CommonEnums::WifiRoleName).toString(), QStringLiteral("cafe"));
    ModelManager::GetInstance()->SetDevice(none);
  }

  // kov.qml over the registrations: the tray's, the notification bridge's and the settings
  // store's signals open the windows and popups they name.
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
    // The developer window is made with the developer switch only (the tray offers it only then).
    QVERIFY(!main->findChild<QQuickWindow*>(QStringLiteral("developWindow")));
    settings->setShowHideFunc(true);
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

    // The account popup's entries open the user settings and About windows.
    for (const char* name : {"aboutWindow", "userSettingsWindow"}) window(name)->hide();
    QVERIFY(QMetaObject::invokeMethod(popup("userInfoPop"), "showAbout"));
    QTRY_VERIFY(window("aboutWindow")->isVisible());
    QVERIFY(QMetaObject::invokeMethod(popup("userInfoPop"), "showUserSettings"));
    QTRY_VERIFY(window("userSettingsWindow")->isVisible());
  }

  // The language menu of the user settings window, through the application's route from the
  // notification bridge to the translator: the current language changes nothing; another one is
  // stored, announced once and loaded, and the open window shows its texts at once.
  void languageMenuReachesTheTranslator() {
    QQuickWindow* window = Window("userSettingsWindow");
    QVERIFY(window);
    auto* menu = window->findChild<QObject*>(QStringLiteral("languageMenu"));
    QVERIFY(menu);
    auto choose = [menu](int index) {
      QQuickItem* entry = nullptr;
      QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, index)));
      QVERIFY(entry);
      QVERIFY(QMetaObject::invokeMethod(entry, "triggered"));
    };
    KOV::AppSettings* settings = KOV::AppSettings::Singleton();
    KOV::CorTranslator* translator = KOV::CorTranslator::GetInstance();
    QSignalSpy announced(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::languageChanged);
    const QString englishFile = translator->filePath();

    choose(0);  // English, the current language
    QCOMPARE(announced.count(), 0);
    QCOMPARE(settings->curLanguage(), QStringLiteral("English"));
    QCOMPARE(translator->filePath(), englishFile);

    choose(4);  // Deutsch
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced.first().first().toString(), QStringLiteral("de"));
    QCOMPARE(settings->curLanguage(), QStringLiteral("de"));
    QCOMPARE(translator->filePath(), KOV::Helper::GetAppBuiltinTranslationFiles(QStringLiteral("de")));
    const QString label = translator->Str(QStringLiteral("user.settings.language"));
    QVERIFY(label != QStringLiteral("user.settings.language"));
    QVERIFY(ShowsText(window->contentItem(), label));
  }

  // The launch-at-login switch writes and removes the autostart entry of this process's own
  // configuration folder.
  void autoStartSwitchWritesTheLauncherEntry() {
    const QString entry = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/autostart/com.corvane.Zorvacontroller.desktop");
    QVERIFY2(entry.startsWith(home_ + QLatin1Char('/')), qPrintable(entry));
    QVERIFY(!QFile::exists(entry));
    QQuickWindow* window = Window("userSettingsWindow");
    QVERIFY(window && window->isVisible());
    QQuickItem* toggle = Item(window, "autoStartSwitch");
    QVERIFY(toggle);
    const QPointF knob(toggle->width() - 19, toggle->height() / 2);

    ClickAt(toggle, knob);
    QVERIFY(QFile::exists(entry));
    QVERIFY(KOV::AppSettings::Singleton()->appAutoStart());
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString exec = QStringLiteral("Exec=\"%1\"").arg(QCoreApplication::applicationFilePath());
    QVERIFY2(QString::fromUtf8(file.readAll()).contains(exec), qPrintable(exec));

    ClickAt(toggle, knob);
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!KOV::AppSettings::Singleton()->appAutoStart());
  }

  // A cloud switch of the developer window signs the account out and selects that environment:
  // the sign-out reaches the account service of the environment the token belongs to.
  void developerCloudSwitchSignsOut() {
    KOV::AppSettings::Singleton()->setCloudEnvironmentType(KOV::CommonEnums::Release);
    KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("tok-user"));
    const std::shared_ptr<KOV::UserInformationViewModel> account =
        ModelManager::GetInstance()->GetUserInformationViewModel();
    account->setEnableLogin(true);
    cloud_.clearLog();

    auto* tray = engine_->rootObjects().value(0)->findChild<KOV::SystemTrayIcon*>();
    QVERIFY(tray);
    KOV::AppSettings::Singleton()->setShowHideFunc(true);  // the developer switch
    emit tray->showDevelopChanged();
    QQuickWindow* window = Window("developWindow");
    QVERIFY(window);
    QTRY_VERIFY(window->isVisible() && window->isExposed());
    QQuickItem* check = Item(window, "cloudCheck0");
    QVERIFY(check);
    ClickAt(check, QPointF(check->width() / 2, check->height() / 2));

    QCOMPARE(KOV::Develop::GetSingleton()->cloudType(), 0);
    QVERIFY(!account->enableLogin());
    QVERIFY(cloud_.waitForRequests(kLogout, 1, 5000));
    const cloudsim::RecordedRequest logout = cloud_.requests(kLogout).first();
    QCOMPARE(logout.host, cloudsim::Host::OpenApiRelease);
    QCOMPARE(logout.header("X-User-Token"), QByteArray("tok-user"));
    QVERIFY(KOV::AppSettings::Singleton()->GetPcToken().isEmpty());
  }

  // The registered objects outlive the engine.
  void registeredObjectsOutliveTheEngine() {
    QPointer<QObject> userInformation = ModelManager::GetInstance()->GetUserInformationViewModel().get();
    QPointer<QObject> helperAlive = KOV::QmlHelper::Singleton();
    engine_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(userInformation);
    QVERIFY(helperAlive);
  }
};

// The test runs as the program does, inside the application object (its language route included),
// with HOME and the XDG folders in a temporary folder set before anything reads them.
int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  const std::pair<const char*, const char*> folders[] = {
      {"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"}, {"XDG_DATA_HOME", "/.local/share"},
      {"XDG_CACHE_HOME", "/.cache"}, {"XDG_RUNTIME_DIR", "/run"}};
  for (const auto& [name, folder] : folders) {
    const QString path = home.path() + QLatin1String(folder);
    QDir().mkpath(path);
    qputenv(name, QFile::encodeName(path));
  }
  QFile::setPermissions(home.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  KOV::KOVApplication app(argc, argv);
  CompositionTest test(home.path());
  return QTest::qExec(&test, argc, argv);
}

#include "test_composition.moc"
