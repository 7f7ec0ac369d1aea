/*
 * Measures how long named parts are in use by keeping a start time for a running stopwatch and a
 * sum of seconds for finished runs. Stopping, or reading a duration, moves the run into the sum.
 * One mutex guards both maps.
 */
#include "app/view_model/component_timer.h"

#include <QElapsedTimer>

#include "utilities/log/llog.h"

namespace KOV {
namespace {

qint64 MonotonicMs() {
  // Started once, on the first call; the readings matter only as differences.
  static const QElapsedTimer origin = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return origin.elapsed();
}

}  // namespace

ComponentTimer::ComponentTimer(QObject* parent) : ComponentTimer(Clock(&MonotonicMs), parent) {}

ComponentTimer::ComponentTimer(Clock clock, QObject* parent)
    : QObject(parent), clock_(clock ? std::move(clock) : Clock(&MonotonicMs)) {}

void ComponentTimer::startRecording(const QString& componentId) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second start keeps the first start time, so the run is not shortened.
  if (running_.contains(componentId)) return;
  running_.insert(componentId, clock_());
}

void ComponentTimer::stopRecording(const QString& componentId) {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked(componentId);
}

// The caller must hold mutex_, which is not recursive and so is not locked again here.
void ComponentTimer::StopLocked(const QString& id) {
  const auto it = running_.find(id);
  if (it == running_.end()) return;
  const qint64 elapsed_ms = clock_() - it.value();
  // A run of 1500 ms adds 1.5 to the total.
  totals_[id] += static_cast<float>(static_cast<double>(elapsed_ms) / 1000.0);
  running_.erase(it);
}

float ComponentTimer::GetDuration(const QString& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  StopLocked(id);
  return totals_.value(id, 0.0f);
}

void ComponentTimer::RemoveItem(const QString& id) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (totals_.remove(id) == 0) LOG(INFO) << "component timer not contains " << id.toStdString();
}

void ComponentTimer::resetAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = totals_.cbegin(); it != totals_.cend(); ++it) {
    LOG(INFO) << "component timer: " << it.key().toStdString() << it.value();
  }
  totals_.clear();
  running_.clear();
}

}  // namespace KOV
