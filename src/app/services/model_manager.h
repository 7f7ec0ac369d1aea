// KOV::ModelManager: the composition root's services that the device session calls. It hands the
// current device to the registered view-model sinks in registration order and gives access to the
// account view model and the component timers. The application shell fills it at start-up.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

#include "kov_build_config.h"

namespace KOV {

class ComponentTimer;
class KovDevice;
class UserInformationViewModel;

class ModelManager : public QObject {
 public:
  // One receiver of the current device (empty when no device is active).
  using DeviceSink = std::function<void(std::shared_ptr<KovDevice>& device)>;

  // The one composition root, created on first use. GUI thread only.
  static ModelManager* GetInstance();

  ModelManager(const ModelManager&) = delete;
  ModelManager& operator=(const ModelManager&) = delete;

  // Hands the device to every registered sink, in registration order.
  void SetDevice(std::shared_ptr<KovDevice>& device);
  // Appends a sink; the shell registers its view models in their fixed order.
  void AddDeviceSink(DeviceSink sink);

  // The account view model and the component timers; empty until the shell sets them.
  std::shared_ptr<UserInformationViewModel> GetUserInformationViewModel() const;
  void SetUserInformationViewModel(std::shared_ptr<UserInformationViewModel> view_model);
  std::shared_ptr<ComponentTimer> GetComponentTimer() const;
  void SetComponentTimer(std::shared_ptr<ComponentTimer> timer);

#if KOV_TEST_SEAMS
  // Test only: drops every sink and service.
  void ResetForTest();
#endif

 private:
  ModelManager() = default;
  ~ModelManager() override;

  std::vector<DeviceSink> device_sinks_;
  std::shared_ptr<UserInformationViewModel> user_information_view_model_;
  std::shared_ptr<ComponentTimer> component_timer_;
};

}  // namespace KOV
