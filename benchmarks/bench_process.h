// What every benchmark shares: memory figures of this process, printing a line at once, and
// running the event loop for a while.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <functional>

namespace bench {

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
inline long StatusKiB(const char* field) {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray prefix = QByteArray(field) + ':';
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
  }
  return -1;
}

inline void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// Runs the event loop until done() (looked at every tickMs) or the time is up (a benchmark, not
// the program).
inline bool RunUntil(const std::function<bool()>& done, int timeoutMs, int tickMs = 5) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > timeoutMs) return false;
    QEventLoop loop;
    QTimer::singleShot(tickMs, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace bench
