// KOV::ModelManager: the composition root. This library holds the part the device session calls:
// handing the current device to the registered view-model sinks in registration order, and the
// account view model and the component timers. The composing part (Init, InitQtType and the view
// models they create) belongs to the application shell and is compiled into kov_shell
// (app/model_manager_composition.cpp), so that this library never depends on the layers above it.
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

  // ---- Defined by the application shell (kov_shell) ----
  // Loads the locale tables, creates every view model and the About model, installs their device
  // hand-over as the first sink and registers the QML types. Called once by main, after the
  // settings, the log, the translator and analytics are up and before the QML engine exists.
  void Init();
  // The QML registrations, in their fixed order; called only by Init.
  void InitQtType();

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

  // The view models of the shell, created by Init (defined with Init).
  struct Members;
  std::shared_ptr<Members> members_;

  std::vector<DeviceSink> device_sinks_;
  std::shared_ptr<UserInformationViewModel> user_information_view_model_;
  std::shared_ptr<ComponentTimer> component_timer_;
};

}  // namespace KOV
