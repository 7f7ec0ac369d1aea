// A thread that runs callbacks at their due time, in time order: the device model's clock for
// delayed replies of its own (meeting end, Wi-Fi and upgrade sequences, USB-mode switch) and for
// scheduled state changes. Callbacks run on the timer's thread (a test that holds the timer steps
// them on its own) with no lock of the timer held.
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
  // Holds every task, due or not, until release(): what the tasks change stays as it is for as
  // long as a test reads it. Returns once no task runs (at once when called from a task).
  void hold();
  void release();
  // While held: runs the earliest task now, on the calling thread. False when none is waiting or
  // the timer is not held.
  bool runNext();
  // Stops the thread; tasks not yet run are dropped. Safe to call twice.
  void stop();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable cv_;
  std::multimap<TimePoint, std::function<void()>> tasks_;
  bool stopping_ = false;
  bool held_ = false;
  bool running_ = false;  // a task runs on the timer's thread
  std::thread thread_;
};

}  // namespace kovsim
