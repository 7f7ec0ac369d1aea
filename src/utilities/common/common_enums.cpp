#include "utilities/common/common_enums.h"

namespace KOV {
namespace {

// The records are known by name from the start, before any caller asks.
void RegisterAtLoad() { CommonEnums::RegisterMetaTypes(); }
Q_CONSTRUCTOR_FUNCTION(RegisterAtLoad)

}  // namespace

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
