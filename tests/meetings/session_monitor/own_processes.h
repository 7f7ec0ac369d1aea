// Test support for the live monitor tests: stand-in meeting applications (kov_fake_meeting_app,
// started and driven over its standard input) and a probe that shows the monitor only the
// processes a test allowed, so that other programs of the machine, and other runs of the same
// test, cannot disturb the counts.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "utilities/platform/audio_session_probe.h"

// The real probe, with the process lines of every pid this test did not allow dropped.
class OwnProcessesProbe : public KOV::AudioSessionProbe {
 public:
  void allow(std::uint64_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_.insert(pid);
  }

  std::string OpenFilesText(const QString& name, bool audioLibraries) override {
    const std::string text = real_.OpenFilesText(name, audioLibraries);
    std::lock_guard<std::mutex> lock(mutex_);
    std::string kept;
    std::string header;
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      const std::string line = text.substr(at, end - at + 1);
      at = end + 1;
      if (header.empty()) {
        header = line;
        continue;
      }
      const std::size_t pidStart = line.find(' ') + 1;
      const std::uint64_t pid = std::stoull(line.substr(pidStart, line.find(' ', pidStart) - pidStart));
      if (allowed_.count(pid) != 0) kept += line;
    }
    return kept.empty() ? std::string() : header + kept;
  }

  std::string CpuText(std::uint64_t pid) override { return real_.CpuText(pid); }

 private:
  KOV::ProcAudioSessionProbe real_;
  std::mutex mutex_;
  std::set<std::uint64_t> allowed_;
};

// One stand-in meeting application (the program's path comes as the compile definition
// KOV_FAKE_MEETING_APP).
class FakeApp {
 public:
  ~FakeApp() { quit(); }

  bool start(const QString& name, int udpSockets) {
    process_.start(QStringLiteral(KOV_FAKE_MEETING_APP), {name, QString::number(udpSockets)});
    return process_.waitForStarted(20000) && answered();
  }

  // "udp <n>" or "cpu <percent>".
  bool send(const QByteArray& command) {
    process_.write(command + '\n');
    return answered();
  }

  void quit() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.write("quit\n");
    process_.closeWriteChannel();
    if (!process_.waitForFinished(20000)) {
      process_.kill();
      process_.waitForFinished(20000);
    }
  }

  std::uint64_t pid() const { return static_cast<std::uint64_t>(process_.processId()); }

 private:
  bool answered() {
    while (!process_.canReadLine()) {
      if (!process_.waitForReadyRead(20000)) return false;
    }
    return process_.readLine() == "ok\n";
  }

  QProcess process_;
};
