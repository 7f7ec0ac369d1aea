// Test stand-ins for the three upgrade task kinds: each answers the network side's questions
// from fields the test sets and records every callback it receives, in order.
#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <vector>

#include "modules/upgrade/client_upgrade_task/client_upgrade_task.h"
#include "modules/upgrade/firmware_model_upgrade_task/firmware_model_upgrade_task.h"
#include "modules/upgrade/firmware_upgrade_task/firmware_upgrade_task.h"
#include "modules/upgrade/network_upgrade.h"
#include "modules/upgrade/version_info.h"

namespace upgradetest {

// One DownloadedCallBack as the task saw it.
struct DownloadEnd {
  bool ok = false;
  bool hadReply = false;
  int status = 0;
  QByteArray body;  // what the reply still held during the call
};

template <class Base>
class Recording : public Base {
 public:
  explicit Recording(QObject* parent = nullptr) : Base(parent) {}
  // For bases with a constructor of their own (the client task's, which checks at once otherwise).
  template <class Tag>
  Recording(QObject* parent, Tag tag) : Base(parent, tag) {}

  // Answers to the network side.
  QString version;
  QString url;

  // What arrived, in order: "check", "progress", "downloaded".
  QStringList calls;
  std::vector<KOV::VersionInfo> checks;
  std::vector<double> progress;
  std::vector<DownloadEnd> downloads;

  QString CurVersion() const override { return version; }
  QString UpdateVersion() const override { return this->updateVersion; }
  double DownloadProgress() const override { return this->downloadProgress; }
  bool ImportantUpdate() const override { return this->importantUpdate; }
  QStringList UpdateNotes() const override { return this->updateNotes; }
  QString GetDownloadUrl() const override { return url; }
  void DownloadTask() override { KOV::NetWorkUpgrade::Singleton()->DownloadUpgradeTask(this, 0); }
  void CheckNewCallBack(const KOV::VersionInfo& info) override {
    calls << QStringLiteral("check");
    checks.push_back(info);
  }
  void DownloadedCallBack(bool ok, QNetworkReply* reply) override {
    calls << QStringLiteral("downloaded");
    DownloadEnd end;
    end.ok = ok;
    end.hadReply = reply != nullptr;
    if (reply) {
      end.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (reply->isOpen()) end.body = reply->readAll();
    }
    downloads.push_back(end);
  }
  void DownloadingCallBack(double fraction) override {
    calls << QStringLiteral("progress");
    progress.push_back(fraction);
    this->downloadProgress = fraction;
  }
  void CancleloadTask() override { emit this->shouldClose(); }
  QString GetDownloadPath() override { return QString(); }

  int count(const QString& call) const { return int(calls.count(call)); }
};

class RecordingClientTask : public Recording<KOV::ClientUpgradeTask> {
 public:
  // Checks only when the test asks.
  explicit RecordingClientTask(QObject* parent = nullptr) : Recording(parent, NoStartupCheck{}) {}
  void CheckNewVersion() override { KOV::NetWorkUpgrade::Singleton()->GetClientVerInfo(this); }
};

class RecordingFirmwareTask : public Recording<KOV::FirmwareUpgradeTask> {
 public:
  using Recording::Recording;
  // The serial number the version check sends (the real task takes it from the device).
  void setSerial(const QString& serial) { this->serialNum = serial; }
  // The package size of the offer (the real task takes it from its version check).
  void setOfferedSize(qint64 size) { this->fileSize = size; }
  void CheckNewVersion() override { KOV::NetWorkUpgrade::Singleton()->CheckNewFirmware(this); }
};

class RecordingModelTask : public Recording<KOV::FirmwareModelUpgradeTask> {
 public:
  using Recording::Recording;
  // The serial number the version check sends (the real task takes it from the device).
  void setSerial(const QString& serial) { this->serialNum = serial; }
  // The package size of the offer (the real task takes it from its version check).
  void setOfferedSize(qint64 size) { this->fileSize = size; }
  QString firmwareVersion;
  QString GetFirmwareVersion() const override { return firmwareVersion; }
  void CheckNewVersion() override { KOV::NetWorkUpgrade::Singleton()->CheckNewFirmwareModel(this); }
};

}  // namespace upgradetest
