// The computer's default output volume. The product sets it with the sound server's command-line
// client (pactl) in the background; tests install a fake that only records the values.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kov_build_config.h"

class QProcess;

namespace KOV {

class AudioVolume {
 public:
  virtual ~AudioVolume() = default;

  // Sets the output volume to `volume` percent, clamped to 0..100. Returns at once.
  void SetAudioVolume(int volume);

  // The process-wide setter: the installed one, else the pactl one. Replace it only on the GUI
  // thread; null restores the pactl one.
  static AudioVolume& instance();
  static void setInstance(std::shared_ptr<AudioVolume> volume);

 protected:
  // Applies a volume already clamped to 0..100.
  virtual void Apply(int percent) = 0;
};

// Runs "pactl set-sink-volume @DEFAULT_SINK@ <n>%". One run at a time: a value set while a run
// is going replaces any value still waiting, so the last value set is the one that stays.
class PactlAudioVolume : public QObject, public AudioVolume {
  Q_OBJECT
 public:
  // `program`: the pactl executable; empty looks "pactl" up on the search path at each use.
  explicit PactlAudioVolume(QString program = QString(), QObject* parent = nullptr);

  // The argument list of one run.
  static QStringList Arguments(int percent);

 signals:
  // One run ended: `applied` is false when pactl is missing, failed or no sound server answered.
  void finished(int percent, bool applied);

 protected:
  void Apply(int percent) override;

 private:
  void Start(int percent);
  void Done(int percent, bool applied);

  QString program_;
  QProcess* running_ = nullptr;  // child of this object while a run is going
  std::optional<int> pending_;
};

#if KOV_TEST_SEAMS
// Records the clamped volumes instead of changing anything.
class FakeAudioVolume : public AudioVolume {
 public:
  std::vector<int> volumes() const;

 protected:
  void Apply(int percent) override;

 private:
  mutable std::mutex mutex_;
  std::vector<int> volumes_;
};
#endif

}  // namespace KOV
