/*
 * Turns a requested volume into runs of pactl, one after the other, without blocking the caller. A
 * value is clamped, moved to the setter's own thread, and either started or kept as the one
 * waiting value; the end of a run reports its result and starts that value. The running process
 * and the waiting value are touched on that thread only and so need no lock, while the registry of
 * the installed setter has a mutex.
 */
#include "utilities/platform/audio_volume.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include "utilities/log/llog.h"

namespace KOV {
namespace {

// A pactl that hangs (an unresponsive sound server) is stopped after this long.
constexpr int kPactlTimeoutMs = 5000;

struct Registry {
  std::mutex mutex;
  std::shared_ptr<AudioVolume> installed;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

// Clamped here, before the virtual call, so every setter gets 0 to 100: 130 becomes 100 and -5
// becomes 0.
void AudioVolume::SetAudioVolume(int volume) { Apply(std::clamp(volume, 0, 100)); }

AudioVolume& AudioVolume::instance() {
  Registry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    // The reference is used after the lock is released, so it is valid only while that setter
    // stays installed or is owned elsewhere.
    if (r.installed) return *r.installed;
  }
  // Created at the first call that finds nothing installed, and it belongs to the calling thread.
  // Apply queues work to that thread, which therefore needs a running event loop.
  static PactlAudioVolume pactl;
  return pactl;
}

void AudioVolume::setInstance(std::shared_ptr<AudioVolume> volume) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.installed = std::move(volume);
}

PactlAudioVolume::PactlAudioVolume(QString program, QObject* parent)
    : QObject(parent), program_(std::move(program)) {}

QStringList PactlAudioVolume::Arguments(int percent) {
  return {QStringLiteral("set-sink-volume"), QStringLiteral("@DEFAULT_SINK@"), QStringLiteral("%1%").arg(percent)};
}

void PactlAudioVolume::Apply(int percent) {
  if (QThread::currentThread() != thread()) {
    QMetaObject::invokeMethod(this, [this, percent] { Apply(percent); }, Qt::QueuedConnection);
    return;
  }
  if (running_) {
    pending_ = percent;
    return;
  }
  Start(percent);
}

void PactlAudioVolume::Start(int percent) {
  const QString program = program_.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("pactl")) : program_;
  if (program.isEmpty() || !QFileInfo(program).isExecutable()) {
    LOG(WARNING) << "output volume not set: pactl not found";
    Done(percent, false);
    return;
  }

  auto* process = new QProcess(this);
  // Set before start(), because a failure to start can be reported during that call, and Done must
  // then have the last word on this pointer.
  running_ = process;
  process->setProgram(program);
  process->setArguments(Arguments(percent));
  process->setStandardInputFile(QProcess::nullDevice());
  connect(process, &QProcess::errorOccurred, this, [this, process, percent](QProcess::ProcessError error) {
    // Every other error is followed by finished().
    if (error != QProcess::FailedToStart) return;
    LOG(WARNING) << "output volume not set: " << process->errorString().toStdString();
    // Deleted later because the process is still emitting the signal handled here.
    process->deleteLater();
    Done(percent, false);
  });
  connect(process, &QProcess::finished, this, [this, process, percent](int exitCode, QProcess::ExitStatus status) {
    // A run killed by the timeout ends as a crash, so it counts as not applied.
    const bool applied = status == QProcess::NormalExit && exitCode == 0;
    if (!applied) {
      const QString reason = QString::fromLocal8Bit(process->readAllStandardError()).trimmed().section('\n', 0, 0);
      LOG(WARNING) << "output volume not set: pactl ended with " << exitCode
                   << (reason.isEmpty() ? std::string() : ": " + reason.toStdString());
    }
    process->deleteLater();
    Done(percent, applied);
  });
  // The process is the timer's context, so deleting it after a normal end also cancels the kill.
  QTimer::singleShot(kPactlTimeoutMs, process, [process] { process->kill(); });
  process->start();
}

void PactlAudioVolume::Done(int percent, bool applied) {
  running_ = nullptr;
  emit finished(percent, applied);
  if (pending_) {
    const int next = *pending_;
    // Emptied before Start, which can come straight back to Done when pactl is missing and would
    // find the same value again. If 40 and then 50 are set while 30 runs, only 50 is started here.
    pending_.reset();
    Start(next);
  }
}

#if KOV_TEST_SEAMS
void FakeAudioVolume::Apply(int percent) {
  std::lock_guard<std::mutex> lock(mutex_);
  volumes_.push_back(percent);
}

std::vector<int> FakeAudioVolume::volumes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return volumes_;
}
#endif

}  // namespace KOV
