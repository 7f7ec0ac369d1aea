// A thread that runs callbacks at their due time, in time order: the device model's clock for
// delayed replies of its own (meeting end, Wi-Fi and upgrade sequences, USB-mode switch) and for
// scheduled state changes. Callbacks run on the timer's thread with no lock of the timer held.
#pragma once

#include "sim_types.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace kovsim {

class TaskTimer {
 public:
  TaskTimer();
  ~TaskTimer();
  TaskTimer(const TaskTimer&) = delete;
  TaskTimer& operator=(const TaskTimer&) = delete;

  void after(Ms delay, std::function<void()> task);
  // Drops every task that has not started yet.
  void clear();
  // Stops the thread; tasks not yet run are dropped. Safe to call twice.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::multimap<TimePoint, std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace kovsim
