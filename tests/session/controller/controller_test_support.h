// Shared pieces of the device-controller tests: simulated devices that answer the
// device-information request with their serial, and a recorder of the hand-overs to the view
// models that notices when an earlier device object or link outlived the next hand-over.
#pragma once

#include "kovsim.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstring>
#include <memory>
#include <vector>

#include "app/services/model_manager.h"
#include "devices/kov_device/kov_device.h"
#include "kov_build_config.h"
#include "modules/usbcdc/pcmav_link.h"

namespace {

using KOV::KovDevice;

constexpr int kWaitMs = 8000;

// One simulated device of a table row.
struct Plugged {
  QString serial;       // ignored when absent
  int interfaces = 1;
  bool serialAbsent = false;
  bool otherProduct = false;
};
using PluggedList = QList<Plugged>;

std::vector<uint8_t> DevInfoBytes(const QString& sn) {
  pc_link_dev_info_ack_t info{};
  pc_link_set_text(info.dev_sn, sn.toStdString());
  pc_link_set_text(info.firmware_version, "KOV_1.2.8.6");
  info.init_flag = 1;
  std::vector<uint8_t> bytes(sizeof info);
  std::memcpy(bytes.data(), &info, sizeof info);
  return bytes;
}

// Plugs a device that answers the device-information request with `reported_sn` (its own
// serial when empty).
kovsim::Device& Plug(const Plugged& p, const QString& reported_sn = QString()) {
  kovsim::DeviceConfig config;
  config.serial = p.serial.toStdWString();
  config.serialAbsent = p.serialAbsent;
  config.interfaces = p.interfaces;
  if (p.otherProduct) config.productId = static_cast<uint16_t>(KOV_USB_PRODUCT_ID + 1);
  kovsim::Device& device = kovsim::Simulator::instance().plug(config);
  const QString sn = reported_sn.isEmpty() ? p.serial : reported_sn;
  device.linkModel()->setReplyPayload(PC_LINK_CMD_CHECK_DEV_STATUS, DevInfoBytes(sn));
  return device;
}

kovsim::Device& Plug(const QString& serial, const QString& reported_sn = QString()) {
  return Plug(Plugged{serial, 1, false, false}, reported_sn);
}

// Records every device handed to the view models, the way a view model keeps it (weakly), and
// whether an earlier device object or link was still alive when the next one was handed over.
class HandoverRecorder {
 public:
  HandoverRecorder() {
    KOV::ModelManager::GetInstance()->AddDeviceSink([this](std::shared_ptr<KovDevice>& device) { Record(device); });
  }

  // The device ids in hand-over order; "" for a null device.
  QStringList ids() const {
    QStringList out;
    for (const Entry& e : entries_) out << e.id;
    return out;
  }
  int overlaps() const { return overlaps_; }
  std::shared_ptr<KovDevice> current() const { return entries_.empty() ? nullptr : entries_.back().device.lock(); }
  bool expired(int index) const {
    const Entry& e = entries_.at(static_cast<size_t>(index));
    return e.device.expired() && e.link.expired();
  }

 private:
  struct Entry {
    QString id;
    std::weak_ptr<KovDevice> device;
    std::weak_ptr<KOV::PcMavlink> link;
  };

  void Record(const std::shared_ptr<KovDevice>& device) {
    for (const Entry& e : entries_) {
      if (!e.device.expired() || !e.link.expired()) ++overlaps_;
    }
    Entry entry;
    if (device) {
      entry.id = device->GetDeviceId();
      entry.device = device;
      entry.link = device->GetPcMavLink();
    }
    entries_.push_back(entry);
  }

  std::vector<Entry> entries_;
  int overlaps_ = 0;
};

}  // namespace
