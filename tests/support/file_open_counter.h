// Test support: counts the openings of one file (inotify), from construction on.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QString>

// Inotify queues an event in the kernel for each opening, and opens() drains that queue into a
// running total; if the watch cannot be set up, watching() is false and the total stays 0.
class FileOpenCounter {
 public:
  explicit FileOpenCounter(const QString& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileOpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileOpenCounter(const FileOpenCounter&) = delete;
  FileOpenCounter& operator=(const FileOpenCounter&) = delete;

  bool watching() const { return fd_ >= 0; }
  // Openings so far.
  int opens() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t length = fd_ >= 0 ? ::read(fd_, buffer, sizeof buffer) : -1;
      // With the queue empty the non-blocking read returns -1, which ends the loop without
      // waiting.
      if (length <= 0) break;
      for (ssize_t offset = 0; offset < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
        if (event->mask & IN_OPEN) ++opens_;
        // A name of len bytes may follow the header.
        offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  int fd_;
  int opens_ = 0;
};
