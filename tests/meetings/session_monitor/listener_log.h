// Test support: a monitor listener that records its calls (the anyActive argument of each).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class ListenerLog {
 public:
  // The callable to hand to SetSessionsChangedCallback; it outlives nothing but this log.
  std::function<void(bool)> callback() {
    return [state = state_](bool anyActive) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->calls.push_back(anyActive);
    };
  }

  std::vector<bool> calls() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
  }
  int count() const { return static_cast<int>(calls().size()); }
  bool last() const {
    const std::vector<bool> all = calls();
    return !all.empty() && all.back();
  }

 private:
  struct State {
    std::mutex mutex;
    std::vector<bool> calls;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
