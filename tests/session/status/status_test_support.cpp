/*
 * Builds devices for the status tests and records what they do as a list of strings. CommonInit
 * must set the timings before a device that should use them is made. EventLog then collects
 * signals as they fire, and Take adds the commands waiting in the wire tap, which all devices in
 * the process share.
 */
#include "status_test_support.h"

#include <QMetaMethod>
#include <QStandardPaths>

#include "devicelink/wrappers/wire_tap.h"
#include "settings/app_settings.h"
#include "utilities/common/qml_helper.h"

namespace sttest {

void CommonInit() {
  // Redirects the standard paths to test locations, so the user's own settings stay untouched.
  QStandardPaths::setTestModeEnabled(true);
  devtest::CloudHostsOnLoopback();
  KOV::KovDevice::Timings t;
  // Polls and retries run within milliseconds, while the watchdog and guard timers get 5000 ms so
  // that they stay quiet in a short test.
  t.fastPollMs = 20;
  t.slowPollMs = 20;
  t.heartbeatWatchdogMs = 5000;
  t.monitorGuardMs = 5000;
  t.bindFlagRecheckMs = 20;
  t.passwordPollMs = 20;
  t.postAuthWifiScanMs = 20;
  t.boundOtherCheckMs = 5000;
  t.cloudRetryMs = 30;
  t.screenshotCaptureDelayMs = 10;
  KOV::KovDevice::SetTimingsForTest(t);
}

std::shared_ptr<KOV::KovDevice> MakeDevice() {
  wiretap::ResetReportLink();
  auto device = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVTEST0001"));
  // Discards commands sent during construction, so a test sees only what it causes itself.
  wiretap::Drain();
  return device;
}

EventLog::EventLog(KOV::KovDevice& device) : device_(device) {
  const QMetaObject& meta = KOV::KovDevice::staticMetaObject;
  const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("OnSignal()"));
  // Starting at methodOffset() skips signals inherited from base classes. Only signals without
  // parameters are connected, since OnSignal() cannot show arguments.
  for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
    const QMetaMethod m = meta.method(i);
    if (m.methodType() == QMetaMethod::Signal && m.parameterCount() == 0) {
      connections_ << QObject::connect(&device, m, this, slot);
    }
  }
  connections_ << QObject::connect(&device, &KOV::KovDevice::connectWiFiFailed, this,
                                   [this](int code) { events_ << QStringLiteral("connectWiFiFailed(%1)").arg(code); });
  KOV::QmlHelper* qml = KOV::QmlHelper::Singleton();
  connections_ << QObject::connect(qml, &KOV::QmlHelper::closeSettingPage, this, &EventLog::OnSignal);
  connections_ << QObject::connect(qml, &KOV::QmlHelper::notifyUserConnectWifi, this, &EventLog::OnSignal);
  connections_ << QObject::connect(qml, &KOV::QmlHelper::notifyOpenWifiSetting, this, &EventLog::OnSignal);
  KOV::AppSettings* settings = KOV::AppSettings::Singleton();
  connections_ << QObject::connect(settings, &KOV::AppSettings::enableReportDataChanged, this, [this, settings] {
    events_ << QStringLiteral("report:%1").arg(settings->enableReportData() ? 1 : 0);
  });
}

EventLog::~EventLog() {
  for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
}

void EventLog::OnSignal() {
  // sender() and senderSignalIndex() are valid only while a signal is invoking this slot, so it
  // must not be called directly.
  const QMetaMethod m = sender()->metaObject()->method(senderSignalIndex());
  const QString name = QString::fromLatin1(m.name());
  events_ << (sender() == &device_ ? name : QStringLiteral("qml.") + name);
}

QStringList EventLog::TakeSignals() {
  QStringList out = events_;
  events_.clear();
  return out;
}

// Signals come first and commands after them, whatever their real order was. Both sources are
// emptied.
QStringList EventLog::Take() {
  QStringList out = TakeSignals();
  for (const wiretap::Command& c : wiretap::Drain().commands) {
    QString text = QStringLiteral("cmd:%1").arg(c.cmd);
    // The payloads the status handling builds itself; the others belong to the link layer.
    if (c.cmd == PC_LINK_CMD_MEETING_GET_INFO || c.cmd == PC_LINK_CMD_WIFI_AUTO_CONNECT_SWITCH) {
      text += QLatin1Char(':') +
              QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(c.payload.data()),
                                             static_cast<int>(c.payload.size()))
                                      .toHex());
    }
    out << text;
  }
  return out;
}

pc_link_dev_status_ack_t ValidStatus() {
  pc_link_dev_status_ack_t s{};
  SetText(s.language_code, "EN");
  SetText(s.country_name, "Germany");
  SetText(s.timezone_name, "Europe/Berlin");
  s.battery_level = 77;
  s.upload_meeting_status = 4;
  // Computed last, because the texts and the battery level enter the checksum.
  s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);
  return s;
}

}  // namespace sttest
