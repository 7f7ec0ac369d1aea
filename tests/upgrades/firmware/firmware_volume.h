// The device's mass-storage volume for the firmware tests: the simulator's volume fixture in the
// test's temporary folder, with the program's volume lookup pointed at its sysfs tree and mount table.
#pragma once

#include "usb_volume.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>

#include "kov_build_config.h"
#include "utilities/platform/usb_volume.h"

namespace fwtest {

// The device's mass-storage volume: a folder with the fake sysfs tree and mount table of the
// simulator's fixture, looked up by the program through the injected roots.
class Volume {
 public:
  explicit Volume(const std::string& serial = "KOVDISK_0001") {
    kovsim::UsbVolumeOptions o;
    o.root = QFile::encodeName(dir_.path()).toStdString();
    o.serial = serial;
    fixture_ = std::make_shared<kovsim::UsbVolume>(o);
    KOV::UsbVolume::SetRootsForTest(QString::fromStdString(fixture_->sysfsRoot()),
                                    QString::fromStdString(fixture_->mountInfoPath()));
  }
  ~Volume() {
    KOV::UsbVolume::SetRootsForTest(QString::fromUtf8(KOV::BuildConfig::kVolumeSysfsRoot),
                                    QString::fromUtf8(KOV::BuildConfig::kVolumeMountInfoFile));
  }
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;

  // The fixture itself, for a simulated device that mounts it in USB mode.
  std::shared_ptr<kovsim::UsbVolume> fixture() const { return fixture_; }
  bool mount() { return fixture_->mount(); }
  bool attach() { return fixture_->attach(); }
  void unmount() { fixture_->unmount(); }
  QString root() const { return dir_.path(); }
  QString mountPoint() const { return QString::fromStdString(fixture_->mountPoint()); }
  QString target(const QString& package = QStringLiteral("software.swu")) const {
    return mountPoint() + QStringLiteral("/misc/data/controlsystemfile/") + package;
  }

 private:
  QTemporaryDir dir_;
  std::shared_ptr<kovsim::UsbVolume> fixture_;
};

}  // namespace fwtest
