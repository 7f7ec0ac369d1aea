/*
 * Runs delayed callbacks on one thread, earliest due time first, from a multimap keyed by that
 * time. run() waits on cv_ and checks the queue and flags again after every wake-up, so an earlier
 * task or a hold takes effect at once. Tasks run with mutex_ released and may therefore call the
 * timer themselves.
 */
#include "task_timer.h"

#include <pthread.h>

#include <algorithm>

namespace kovsim {

// thread_ is the last member declared, so the mutex, queue and flags exist before run() uses them.
TaskTimer::TaskTimer()
    : thread_([this] {
        pthread_setname_np(pthread_self(), "kovsim-timer");
        run();
      }) {}

TaskTimer::~TaskTimer() { stop(); }

void TaskTimer::after(Ms delay, std::function<void()> task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  tasks_.emplace(Clock::now() + std::max(delay, Ms(0)), std::move(task));
  cv_.notify_all();
}

void TaskTimer::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.clear();
}

void TaskTimer::hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  held_ = true;
  // A task that calls hold() must not wait here, since running_ stays true until that task
  // returns.
  if (thread_.get_id() != std::this_thread::get_id()) cv_.wait(lock, [this] { return !running_; });
}

void TaskTimer::release() {
  std::lock_guard<std::mutex> lock(mutex_);
  held_ = false;
  cv_.notify_all();
}

bool TaskTimer::runNext() {
  std::function<void()> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!held_ || stopping_ || tasks_.empty()) return false;
    task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
  }
  task();
  return true;
}

void TaskTimer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    tasks_.clear();
    cv_.notify_all();
  }
  // A thread cannot join itself, so a stop() from a task only sets the flag and the loop ends
  // afterwards.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TaskTimer::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    if (tasks_.empty() || held_) {
      cv_.wait(lock);
      continue;
    }
    const TimePoint due = tasks_.begin()->first;
    if (Clock::now() < due) {
      cv_.wait_until(lock, due);
      continue;
    }
    std::function<void()> task = std::move(tasks_.begin()->second);
    tasks_.erase(tasks_.begin());
    running_ = true;
    lock.unlock();
    task();
    lock.lock();
    running_ = false;
    cv_.notify_all();
  }
}

}  // namespace kovsim
