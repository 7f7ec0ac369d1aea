// cor::STLog: a small descriptor-based logger (one write(2) per line) kept beside the main
// statement logger; it writes to standard output until setup() points it at a file.
#pragma once

namespace cor {

class STLog {
 public:
  explicit STLog(int fd = 1) : fd_(fd) {}

  // Opens path for appending (synchronous writes, mode 0666) and logs there from then on;
  // only while the logger still writes to standard output. True when the file became the target.
  bool setup(const char* path);

  // Writes "<time>  <pid> <tid> <level> <tag>:  <text>\n" with one write call.
  void output(const char* tag, const char* level, const char* text);

  void v(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void d(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void i(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void w(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void e(const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));

  int fd() const { return fd_; }

 private:
  int fd_;
};

// The process-wide instance, writing to standard output at first.
extern STLog Log;

}  // namespace cor
