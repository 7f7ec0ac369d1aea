// The enums and small records shared by the native code and QML: cloud environments, binding
// states, Wi-Fi model roles and list changes, and the records of meeting applications, audio
// output devices and Wi-Fi networks that travel in signals.
#pragma once

#include <QMetaType>
#include <QObject>

#include <string>

namespace KOV {

class CommonEnums : public QObject {
  Q_OBJECT
 public:
  explicit CommonEnums(QObject* parent = nullptr);

  enum CloudEnvironmentType {
    Test = 0,
    PreRelease = 1,
    Release = 2,
  };
  Q_ENUM(CloudEnvironmentType)

  // A fixed underlying type: the binding page may store any int as a status.
  enum ConnectBindingStatus : int {
    NoConnect = 0,
    Connecting = 1,
    Connected = 2,
    BoundOther = 3,
    Binding = 4,
    BindFailed = 5,
    BindSuccessed = 6,
  };
  Q_ENUM(ConnectBindingStatus)

  // Roles of the Wi-Fi item models.
  enum WifiRole {
    WifiRoleName = 256,
    WifiRoleRssi = 257,
    WifiRoleEncryMode = 258,
    WifiRolePwdRecord = 259,
  };
  Q_ENUM(WifiRole)

  // The change a NetWorkInFo record carries.
  enum NetWorkUpdateType {
    AddWiFiItem = 256,
    DelWifiItem = 257,
    UpdateWiFiItem = 258,
  };
  Q_ENUM(NetWorkUpdateType)

  // One meeting application.
  struct SessionApp {
    std::string id;           // application id, for example "1006"
    std::string sessionName;  // process name
    bool enable = false;
  };

  // One audio output device.
  struct AudioDeviceInfo {
    std::string name;  // UTF-8
    bool bluetoothDevice = false;
    bool connect = false;  // the output in use
  };

  // One Wi-Fi network row.
  struct NetWorkInFo {
    std::string wifiName;  // UTF-8
    int rssi = 0;
    int encryMode = 0;  // 0: none
    int pwdRecord = 0;  // 1 when the device remembers the password
  };

  // Registers the records (and the enums) with the meta-type system so that they can travel
  // through queued connections; done once when the program loads. Safe to call more than once.
  static void RegisterMetaTypes();
};

}  // namespace KOV

Q_DECLARE_METATYPE(KOV::CommonEnums::SessionApp)
Q_DECLARE_METATYPE(KOV::CommonEnums::AudioDeviceInfo)
Q_DECLARE_METATYPE(KOV::CommonEnums::NetWorkInFo)
