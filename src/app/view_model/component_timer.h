// Usage stopwatches of user-interface parts, for the analytics events that report durations:
// each part (a text id) is timed while shown, and every run adds its seconds to the id's total
// until the total is read and removed. Safe to use from any thread.
#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <mutex>

namespace KOV {

class ComponentTimer : public QObject {
  Q_OBJECT
 public:
  // A monotonic clock in milliseconds.
  using Clock = std::function<qint64()>;

  explicit ComponentTimer(QObject* parent = nullptr);
  // With an injected clock (tests).
  explicit ComponentTimer(Clock clock, QObject* parent = nullptr);

  // Starts the id's stopwatch unless it already runs.
  Q_INVOKABLE void startRecording(const QString& componentId);
  // Stops the id's stopwatch and adds the run to the id's total; nothing when it does not run.
  Q_INVOKABLE void stopRecording(const QString& componentId);
  // Logs every total, then discards all stopwatches and totals.
  Q_INVOKABLE void resetAll();

  // Stops the id's stopwatch, then returns its total in seconds (0 without one); the total stays.
  float GetDuration(const QString& id);
  // Removes the id's total.
  void RemoveItem(const QString& id);

 private:
  void StopLocked(const QString& id);

  std::mutex mutex_;
  QMap<QString, qint64> running_;  // id -> start time of the running stopwatch
  QMap<QString, float> totals_;    // id -> accumulated seconds
  Clock clock_;
};

}  // namespace KOV
