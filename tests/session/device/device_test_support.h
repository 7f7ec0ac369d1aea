// Shared fixture pieces of the device-object tests: short timings, cloud hosts on the loopback,
// a fresh report link per test, reply bytes from records, and the commands the host queued.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QStandardPaths>
#include <QThreadPool>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/wrappers/wire_tap.h"
#include "devices/kov_device/kov_device.h"
#include "utilities/helper/cloud_hosts.h"

namespace devtest {

// Every interval short, so that timer paths run within a test; assertions never depend on them.
inline KOV::KovDevice::Timings ShortTimings() {
  KOV::KovDevice::Timings t;
  t.fastPollMs = 20;
  t.slowPollMs = 20;
  t.heartbeatWatchdogMs = 40;
  t.monitorGuardMs = 60;
  t.bindFlagRecheckMs = 20;
  t.passwordPollMs = 20;
  t.postAuthWifiScanMs = 20;
  t.boundOtherCheckMs = 30;
  t.cloudRetryMs = 30;
  t.screenshotCaptureDelayMs = 10;
  return t;
}

// No request of a test may leave the machine: every cloud host points at a closed local port.
inline void CloudHostsOnLoopback() {
  for (int h = static_cast<int>(KOV::CloudHost::SummaryTestCN); h <= static_cast<int>(KOV::CloudHost::CrashCollector);
       ++h) {
    KOV::CloudHosts::SetForTest(static_cast<KOV::CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
}

inline void CommonInit() {
  QStandardPaths::setTestModeEnabled(true);
  CloudHostsOnLoopback();
}

// A device object on a fresh report link; the commands it queues stay there until Sent().
inline std::shared_ptr<KOV::KovDevice> MakeDevice(const QString& id = QStringLiteral("KOVTEST0001")) {
  wiretap::ResetReportLink();
  return std::make_shared<KOV::KovDevice>(id);
}

// Releases a device after the upload jobs that may hold it have ended.
inline void ReleaseDevice(std::shared_ptr<KOV::KovDevice>& device) {
  device.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

// The command ids queued since the last call, in order.
inline std::vector<int> Sent() {
  std::vector<int> ids;
  for (const wiretap::Command& c : wiretap::Drain().commands) ids.push_back(c.cmd);
  return ids;
}

// The whole wire since the last call (commands and heartbeat requests).
inline wiretap::Wire Wire() { return wiretap::Drain(); }

template <typename T>
QByteArray Raw(const T& record) {
  return QByteArray(reinterpret_cast<const char*>(&record), static_cast<int>(sizeof(T)));
}

inline QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

template <std::size_t N>
void SetText(char (&field)[N], const std::string& text) {
  pc_link_set_text(field, text);
}

// A device information reply with the given serial number and firmware version.
inline pc_link_dev_info_ack_t DevInfo(const std::string& sn, const std::string& firmware = "KOV_0.3.10.0") {
  pc_link_dev_info_ack_t info{};
  SetText(info.dev_sn, sn);
  SetText(info.firmware_version, firmware);
  SetText(info.device_model, "ZV-1");
  info.init_flag = 1;
  return info;
}

// A full status that passes the validity and checksum test.
inline pc_link_dev_status_ack_t ValidStatus() {
  pc_link_dev_status_ack_t s{};
  SetText(s.language_code, "en");
  SetText(s.country_name, "Germany");
  SetText(s.timezone_name, "Europe/Berlin");
  s.battery_level = 77;
  s.upload_meeting_status = 4;
  s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
  return s;
}

}  // namespace devtest
