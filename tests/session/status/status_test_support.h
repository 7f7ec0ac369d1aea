// Shared pieces of the status and heartbeat tests: a device object on a fresh report link with
// every cloud host on a closed loopback port, and an ordered log of what it did: its
// argument-less signals by name, "connectWiFiFailed(n)", the notification bridge's settings-page
// and Wi-Fi reminders ("qml.<signal>"), the data-report setting ("report:0|1") and, last, the
// commands it queued ("cmd:<id>", with ":<payload hex>" for commands 30 and 35).
#pragma once

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>

#include "devices/kov_device/kov_device.h"
#include "session/device/device_test_support.h"

namespace sttest {

// Test-mode paths, loopback cloud hosts, short timings.
void CommonInit();

// A device object on a fresh report link, its construction's command 0 already drained.
std::shared_ptr<KOV::KovDevice> MakeDevice();
using devtest::ReleaseDevice;

class EventLog : public QObject {
  Q_OBJECT

 public:
  explicit EventLog(KOV::KovDevice& device);
  ~EventLog() override;

  // The events since the last call, followed by the commands queued since then.
  QStringList Take();
  // The events since the last call, leaving the queued commands on the link.
  QStringList TakeSignals();
  // Drops everything recorded and queued so far.
  void Clear() { Take(); }

 private slots:
  void OnSignal();

 private:
  KOV::KovDevice& device_;
  QStringList events_;
  QList<QMetaObject::Connection> connections_;
};

using devtest::SetText;

// A full status the dispatch accepts (valid texts, matching checksum).
pc_link_dev_status_ack_t ValidStatus();

}  // namespace sttest
