/*
 * Passes the current device on to registered sinks and keeps two shared services for callers.
 * AddDeviceSink appends to the list that SetDevice walks from the front. Each getter returns an
 * empty pointer until its setter has run.
 */
#include "app/services/model_manager.h"

#include <utility>

#include "app/view_model/user_information/user_information_view_model.h"
#include "app/view_model/component_timer.h"

namespace KOV {

ModelManager* ModelManager::GetInstance() {
  static ModelManager instance;
  return &instance;
}

ModelManager::~ModelManager() = default;

void ModelManager::SetDevice(std::shared_ptr<KovDevice>& device) {
  // A sink may register another one; iterate by index over the list as it was.
  const size_t count = device_sinks_.size();
  for (size_t i = 0; i < count; ++i) {
    // An empty std::function is skipped because calling it would throw. A sink added during this
    // loop gets its first device at the next SetDevice: with count 1, a second one waits.
    if (device_sinks_[i]) device_sinks_[i](device);
  }
}

void ModelManager::AddDeviceSink(DeviceSink sink) { device_sinks_.push_back(std::move(sink)); }

std::shared_ptr<UserInformationViewModel> ModelManager::GetUserInformationViewModel() const {
  return user_information_view_model_;
}

void ModelManager::SetUserInformationViewModel(std::shared_ptr<UserInformationViewModel> view_model) {
  user_information_view_model_ = std::move(view_model);
}

std::shared_ptr<ComponentTimer> ModelManager::GetComponentTimer() const { return component_timer_; }

void ModelManager::SetComponentTimer(std::shared_ptr<ComponentTimer> timer) { component_timer_ = std::move(timer); }

#if KOV_TEST_SEAMS
void ModelManager::ResetForTest() {
  members_.reset();
  device_sinks_.clear();
  user_information_view_model_.reset();
  component_timer_.reset();
}
#endif

}  // namespace KOV
