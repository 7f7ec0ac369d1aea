// The composing half of KOV::ModelManager (see app/services/model_manager.h): the view models of
// the shell, their device hand-over and the QML registrations.
#include <QJSEngine>
#include <QQmlEngine>
#include <QUrl>
#include <qqml.h>

#include "app/about_model.h"
#include "app/frameless/flu_frameless_stub.h"
#include "app/frameless/shadow_window.h"
#include "app/services/model_manager.h"
#include "app/view/systemtray/system_tray_icon.h"
#include "app/view_model/audio/audio_device_list_model.h"
#include "app/view_model/audio/audio_device_sort_proxy_view_model.h"
#include "app/view_model/audio/audio_device_view_model.h"
#include "app/view_model/binding/connect_binding_view_model.h"
#include "app/view_model/component_timer.h"
#include "app/view_model/device_command/device_command_view_model.h"
#include "app/view_model/event_report.h"
#include "app/view_model/general_settings/general_settings.h"
#include "app/view_model/meeting/monitor_meeting_list_model.h"
#include "app/view_model/meeting/monitor_meeting_view_model.h"
#include "app/view_model/upgrade/client_upgrade_view_model.h"
#include "app/view_model/upgrade/firmware_model_upgrade_view_model.h"
#include "app/view_model/upgrade/firmware_upgrade_view_model.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/wifi/connected_wifi_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model.h"
#include "app/view_model/wifi/wifi_control_view_model_impl.h"
#include "app/view_model/wifi/wifi_list_model.h"
#include "controller/device_controller.h"
#include "controller/device_info.h"
#include "modules/translation/cor_translator.h"
#include "settings/app_settings.h"
#include "utilities/common/common_enums.h"
#include "utilities/common/develop.h"
#include "utilities/common/qml_helper.h"
#include "utilities/locale_tables/common_setting.h"

namespace KOV {

// The view models in their declaration order (released in reverse); every one is created without
// a QObject parent and QML never owns any of them.
struct ModelManager::Members {
  std::shared_ptr<DeviceCommandViewModel> deviceCommand;
  std::shared_ptr<ConnectBindingViewModel> binding;
  std::shared_ptr<UserInformationViewModel> userInformation;
  std::shared_ptr<ClientUpgradeViewModel> clientUpgrade;
  std::shared_ptr<FirmwareUpgradeViewModel> firmwareUpgrade;
  std::shared_ptr<FirmwareModelUpgradeViewModel> modelUpgrade;
  std::shared_ptr<WifiListModel> wifiList;
  std::shared_ptr<WifiControlViewModelImpl> wifiItems;  // made anew at every hand-over
  std::shared_ptr<WifiControlViewModel> knownWifi;
  std::shared_ptr<WifiControlViewModel> otherWifi;
  std::shared_ptr<ConnectedWifiViewModel> connectedWifi;
  std::shared_ptr<GeneralSettings> generalSettings;
  std::shared_ptr<AudioDeviceListModel> audioDeviceList;
  std::shared_ptr<AudioDeviceViewModel> audioDeviceView;  // a new one for every device
  // Declared after audioDeviceView, so it is destroyed before the model it has as its source. It
  // lives on across devices while that source is exchanged under it.
  std::shared_ptr<AudioDeviceSortProxyViewModel> audioDeviceSortProxy;
  std::shared_ptr<MonitorMeetingListModel> meetingList;
  std::shared_ptr<MonitorMeetingViewModel> meetingView;
  std::shared_ptr<ComponentTimer> componentTimer;
  std::shared_ptr<EventReport> eventReport;
  std::shared_ptr<AboutModel> about;

  // Undoes the common_setting_init at the top of Init. A destructor's body runs before the fields
  // are released, so the view models are still alive here, and their own destructors run after
  // this call.
  ~Members() { common_seeting_deinit(); }

  // The device hand-over, in its fixed order.
  void SetDevice(std::shared_ptr<KovDevice>& device) {
    // Each call gets the same reference, which may hold an empty pointer when no device is active.
    // clientUpgrade, meetingView, componentTimer and about are not handed the device.
    firmwareUpgrade->SetUpgradeDevice(device);
    modelUpgrade->SetUpgradeDevice(device);
    deviceCommand->SetDevice(device);
    binding->SetDevice(device);
    userInformation->SetDevice(device);
    wifiList->SetDevice(device);
    // A new item model per device; the previous one goes before both lists show the new one.
    wifiItems.reset();
    // Built over wifiList after that has taken the device above. knownWifi and otherWifi share
    // this one item model and differ by the filter value set in Init.
    wifiItems = std::make_shared<WifiControlViewModelImpl>(wifiList);
    knownWifi->Init(wifiItems);
    otherWifi->Init(wifiItems);
    connectedWifi->SetDevice(device);
    generalSettings->SetDevice(device);
    audioDeviceList->SetDevice(device);
    // The proxy lets go of the old list before it is released.
    auto audioView = std::make_shared<AudioDeviceViewModel>(audioDeviceList);
    // The local audioView keeps the new model alive until the member takes it over, since
    // setSourceModel takes no ownership. Moving it into audioDeviceView first would destroy the
    // old model while the proxy still had it as its source.
    audioDeviceSortProxy->setSourceModel(audioView.get());
    audioDeviceView = std::move(audioView);
    meetingList->SetDevice(device);
    eventReport->SetDevice(device);
  }
};

namespace {

// A singleton type whose provider returns a process-wide object that the program keeps.
template <typename T>
QObject* ProgramOwned(T* object) {
  // By default the engine takes over an object that a singleton provider returns and deletes it
  // with itself. Marking it as C++ owned keeps the process-wide object alive after the engine is
  // gone.
  QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  return object;
}

}  // namespace

// Meant to run once: a second run would replace members_ and destroy the old Members, while the
// sink registered by the first run still held a pointer to it.
void ModelManager::Init() {
  common_setting_init();
  // make_shared stores the deleter here, where Members is a complete type. That lets the manager's
  // destructor be defined in a file that sees only the forward declaration, which a unique_ptr
  // would not allow.
  members_ = std::make_shared<Members>();
  Members& m = *members_;

  // The account view model first: the others read the sign-in state.
  m.userInformation = std::make_shared<UserInformationViewModel>();
  m.deviceCommand = std::make_shared<DeviceCommandViewModel>();
  m.binding = std::make_shared<ConnectBindingViewModel>();
  // Its task asks for a newer controller at once.
  m.clientUpgrade = std::make_shared<ClientUpgradeViewModel>();
  m.firmwareUpgrade = std::make_shared<FirmwareUpgradeViewModel>();
  m.modelUpgrade = std::make_shared<FirmwareModelUpgradeViewModel>();
  m.wifiList = std::make_shared<WifiListModel>();
  m.knownWifi = std::make_shared<WifiControlViewModel>();
  // The two Wi-Fi models are of the same class and are told apart by this value, 1 here and 0 for
  // otherWifi. Neither has items yet: wifiItems stays empty until the first device hand-over.
  m.knownWifi->SetFilterTypeValue(1);
  m.otherWifi = std::make_shared<WifiControlViewModel>();
  m.otherWifi->SetFilterTypeValue(0);
  m.connectedWifi = std::make_shared<ConnectedWifiViewModel>();
  m.generalSettings = std::make_shared<GeneralSettings>();
  m.audioDeviceList = std::make_shared<AudioDeviceListModel>();
  m.audioDeviceSortProxy = std::make_shared<AudioDeviceSortProxyViewModel>();
  m.meetingList = std::make_shared<MonitorMeetingListModel>();
  m.meetingView = std::make_shared<MonitorMeetingViewModel>(m.meetingList);
  m.componentTimer = std::make_shared<ComponentTimer>();
  m.eventReport = std::make_shared<EventReport>();
  m.about = std::make_shared<AboutModel>(Info::FromBuild());

  // The manager shares ownership of these two, so code that knows only ModelManager can reach them
  // through its getters without seeing Members.
  SetUserInformationViewModel(m.userInformation);
  SetComponentTimer(m.componentTimer);
  // The sink holds a plain pointer, so it must not be called once members_ is released. In the
  // manager device_sinks_ is declared after members_ and is therefore destroyed first.
  Members* members = members_.get();
  AddDeviceSink([members](std::shared_ptr<KovDevice>& device) { members->SetDevice(device); });

  InitQtType();
}

// These calls must run before QML that imports the modules is loaded. The instance registrations
// pass raw pointers owned by Members, so members_ has to stay alive for as long as the engine uses
// them.
void ModelManager::InitQtType() {
  Members& m = *members_;
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorUI.qml")), "CorUI", 1, 0, "CorUI");
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorIcon.qml")), "CorIcon", 1, 0,
                           "CorIcon");
  qmlRegisterSingletonInstance("KOV", 1, 0, "DeviceCommandModel", m.deviceCommand.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "BindingCommandModel", m.binding.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "UserInformation", m.userInformation.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "AppUpgradeTask", m.clientUpgrade.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "FirmWareUpgradeTask", m.firmwareUpgrade.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "ModelUpgradeTask", m.modelUpgrade.get());
  // The provider runs only when an engine first needs the singleton, whereas an instance
  // registration evaluates its object right here.
  qmlRegisterSingletonType<AppSettings>("KOV", 1, 0, "Settings", [](QQmlEngine*, QJSEngine*) -> QObject* {
    return ProgramOwned(AppSettings::Singleton());
  });
  qmlRegisterSingletonType<Develop>("KOV", 1, 0, "Develop", [](QQmlEngine*, QJSEngine*) -> QObject* {
    return ProgramOwned(Develop::GetSingleton());
  });
  qmlRegisterSingletonInstance("KOV", 1, 0, "QmlHelper", QmlHelper::Singleton());
  // The first use of the device controller: it comes into being here and starts discovery.
  qmlRegisterSingletonInstance("KOV", 1, 0, "DeviceController", DeviceController::GetInstance());
  qmlRegisterUncreatableType<DeviceInfo>("KOV", 1, 0, "DeviceInfo", QStringLiteral("DeviceInfo is read-only"));
  // Unlike the singletons, these four types are created by QML itself, one object for each use in
  // a document.
  qmlRegisterType<SystemTrayIcon>("SystemTrayIcon", 1, 0, "SystemTrayIcon");
  qmlRegisterType<FluFramelessStub>("FluFrameless", 1, 0, "FluFrameless");
  qmlRegisterType<CommonEnums>("CommonEnums", 1, 0, "CommonEnums");
  qmlRegisterType<ShadowWindow>("ShadowWindow", 1, 0, "ShadowWindow");
  qmlRegisterSingletonInstance("KOV", 1, 0, "KnownWifiModel", m.knownWifi.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "OtherWifiModel", m.otherWifi.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "ConnectedWifiViewModel", m.connectedWifi.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "GeneralSettingsModel", m.generalSettings.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "EventReport", m.eventReport.get());
  // QML is given the proxy and not the AudioDeviceViewModel under it, so the pointer registered
  // here stays valid when a new device brings a new model.
  qmlRegisterSingletonInstance("KOV", 1, 0, "AudioDeviceSortProxyViewModel", m.audioDeviceSortProxy.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "MonitorMeetingViewModel", m.meetingView.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "ComponentTimer", m.componentTimer.get());
  qmlRegisterSingletonInstance("KOV", 1, 0, "AboutModel", m.about.get());
  qmlRegisterSingletonType<CorTranslator>("Corva.ts", 1, 0, "CorvaTS", [](QQmlEngine*, QJSEngine*) -> QObject* {
    return ProgramOwned(CorTranslator::GetInstance());
  });
  qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/qml/cor_control/basic/CorTranslation.qml")), "CorTS", 1, 0,
                           "TS");
}

}  // namespace KOV
