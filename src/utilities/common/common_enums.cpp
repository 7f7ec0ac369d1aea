#include "utilities/common/common_enums.h"

namespace KOV {

CommonEnums::CommonEnums(QObject* parent) : QObject(parent) {}

void CommonEnums::RegisterMetaTypes() {
  qRegisterMetaType<CommonEnums::SessionApp>();
  qRegisterMetaType<CommonEnums::AudioDeviceInfo>();
  qRegisterMetaType<CommonEnums::NetWorkInFo>();
  qRegisterMetaType<CommonEnums::CloudEnvironmentType>();
  qRegisterMetaType<CommonEnums::ConnectBindingStatus>();
  qRegisterMetaType<CommonEnums::WifiRole>();
  qRegisterMetaType<CommonEnums::NetWorkUpdateType>();
}

}  // namespace KOV
