// The device model's timed flows: Wi-Fi connection steps, the USB-mode switch with its volume,
// and firmware installation with its progress.
#include "kov_model.h"

#include <openssl/evp.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

namespace kovsim {

namespace {

// Adds one and skips zero on wrap: 4 gives 5, and 255 becomes 0 in eight bits and is returned as
// 1. The result therefore always differs from the input and is never 0.
uint8_t nextCrc(uint8_t crc) {
  const uint8_t next = static_cast<uint8_t>(crc + 1);
  return next ? next : 1;
}

// Lower-case hex MD5 of a file; empty when it cannot be read.
std::string fileMd5(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  // The smart pointer frees the digest context on each early return below.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return {};
  char buf[65536];
  // The last read normally hits end of file and fails the stream, yet gcount() still holds the
  // bytes it got. Testing the count and not the stream state keeps that tail in the digest.
  while (in) {
    in.read(buf, sizeof buf);
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &n) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < n; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 0x0F];
  }
  return out;
}

std::string lower(std::string s) {
  // The cast to unsigned char matters because std::tolower is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void KovModel::bumpWifiCrc() { state_.wifi_setting_crc = nextCrc(state_.wifi_setting_crc); }
void KovModel::bumpSystemCrc() { state_.system_setting_crc = nextCrc(state_.system_setting_crc); }

// Leaves wifi_dev_status and the CRC alone; the caller sets or bumps those itself.
void KovModel::clearWifiConnection() {
  state_.wifi_ssid.clear();
  state_.wifi_mac.clear();
  state_.wifi_ip.clear();
  state_.wifi_dev_rssi = 0;
  state_.wifi_dev_encry_mode = 0;
}

// ---- Wi-Fi ----------------------------------------------------------------------------------

void KovModel::startWifiConnect(const WifiConnectCommand& request) {
  // A new attempt takes a new run number, which turns the steps still queued from an earlier
  // attempt stale.
  const uint64_t run = ++wifiRun_;
  std::vector<std::pair<int, int>> steps = options_.wifiSequence;
  if (steps.empty()) {
    // Unknown networks end in 5, known ones in 2 or 4. Mode 99 sends no password to compare and
    // succeeds only for a remembered network; a wrong password on a secured one gives 4.
    int outcome = 5;
    if (const WifiNetwork* n = state_.network(request.ssid)) {
      const bool open = n->security == 0;
      const bool remembered = request.encry_mode == 99 && n->remembered;
      const bool rightPassword = request.encry_mode != 99 && request.password == n->password;
      outcome = open || remembered || rightPassword ? 2 : 4;
    }
    steps = {{1, 0}, {outcome, options_.wifiStepMs}};
  }
  int at = 0;
  for (const auto& [status, ms] : steps) {
    // Delays are relative to the step before, so they add up: steps of 0, 200 and 300 ms run at 0,
    // 200 and 500 ms. Negative delays count as zero.
    at += std::max(0, ms);
    if (at == 0) {
      // Steps due at time zero take effect inside this call, without locking mutex_ or notifying
      // as applyWifiStatus does.
      setWifiStatus(status, request);
    } else {
      // The request is captured by value because the step runs after this call has returned.
      later(Ms(at), [this, run, status = status, request] { applyWifiStatus(run, status, request); });
    }
  }
}

void KovModel::applyWifiStatus(uint64_t run, int status, const WifiConnectCommand& request) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run != wifiRun_) return;
    // Records from before and after are compared so that a step the heartbeat would not show
    // raises no notification.
    const HeartbeatRecord before = heartbeatRecord(state_);
    setWifiStatus(status, request);
    changed = heartbeatRecord(state_) != before;
  }
  // Runs after the lock scope has closed, since mutex_ is not recursive and a listener may need
  // it.
  if (changed) notifyChanged();
}

void KovModel::setWifiStatus(int status, const WifiConnectCommand& request) {
  DeviceState& s = state_;
  // Statuses 2 and 3 store the network and fill the connection fields, and 0 clears them. Other
  // values change just this field, so a failed attempt leaves the previous connection's details in
  // place.
  s.wifi_dev_status = static_cast<uint8_t>(status);
  if (status == 2 || status == 3) {
    WifiNetwork* n = s.network(request.ssid);
    // A scripted sequence can report success for a network the state doesn't know, so an entry is
    // made up for it.
    if (!n) {
      WifiNetwork added;
      added.ssid = request.ssid;
      added.security = request.encry_mode == 99 ? 2 : request.encry_mode;
      added.mac = "02:00:00:00:00:01";
      added.ip = "192.168.0.100";
      s.networks.push_back(added);
      // Points at the stored element, so the writes below reach the state and not the local copy.
      n = &s.networks.back();
    }
    // With mode 99 or an empty password the stored password is kept.
    if (request.encry_mode != 99 && !request.password.empty()) n->password = request.password;
    n->remembered = true;
    for (auto& e : s.scan_list) {
      if (e.ssid == n->ssid) e.pwd_record = 1;
    }
    s.wifi_ssid = n->ssid;
    s.wifi_mac = n->mac;
    s.wifi_ip = n->ip;
    s.wifi_dev_rssi = n->rssi;
    s.wifi_dev_encry_mode = n->security;
    bumpWifiCrc();
  } else if (status == 0 && !s.wifi_ssid.empty()) {
    // Guarded by a non-empty SSID, so a repeated status 0 does not bump the CRC again.
    clearWifiConnection();
    bumpWifiCrc();
  }
}

// ---- USB mode -------------------------------------------------------------------------------

void KovModel::startUsbMode() {
  ++obs_.usbModeRequests;
  state_.usb_mode = true;
  const int leave = options_.usbLeaveMs;
  later(Ms(leave), [this] { requestBus(BusRequest::Unplug); });
  // Counted from the request, not from the unplug: with 500 ms to leave and 1500 ms to come back,
  // the replug is due at 2000 ms.
  later(Ms(leave + options_.usbBackMs), [this] {
    requestBus(BusRequest::ReplugKeep);
    std::lock_guard<std::mutex> lock(mutex_);
    // Withholding works once and wins over the configured timing. Otherwise the volume appears
    // after a delay, or a flag leaves it to a later authentication.
    if (withholdVolume_) {
      withholdVolume_ = false;
    } else if (options_.volume == VolumeTiming::BeforeReauthentication) {
      later(Ms(options_.volumeDelayMs), [this] { setVolume(true); });
    } else if (options_.volume == VolumeTiming::AfterReauthentication) {
      volumeOnAuthentication_ = true;
    }
  });
}

// ---- firmware installation ------------------------------------------------------------------

std::string KovModel::packageCheck(const std::string& packageName) const {
  const std::string volume = volumePathLocked();
  // An empty result means no objection, and that is also the answer when no volume is present.
  if (volume.empty()) return {};
  const std::string path = volume + "/misc/data/controlsystemfile/" + packageName;
  std::error_code ec;
  // The error_code overload reports a filesystem failure as false instead of throwing, so it too
  // counts as a missing package.
  if (packageName.empty() || !std::filesystem::is_regular_file(path, ec)) return "package missing";
  auto md5 = options_.packageMd5.find(packageName);
  // Only packages with a listed MD5 are compared. The expected text is lower-cased because fileMd5
  // yields lower case.
  if (md5 != options_.packageMd5.end() && lower(md5->second) != fileMd5(path)) return "package MD5 mismatch";
  return {};
}

void KovModel::startOta() {
  // As with Wi-Fi, a new run number makes steps of an earlier installation return without effect.
  const uint64_t run = ++otaRun_;
  state_.ota_upgrade_status = 1;
  state_.ota_error_code = 0;
  state_.ota_upgrade_percent = 0;
  later(Ms(options_.otaStepMs), [this, run] { otaStep(run); });
}

void KovModel::otaStep(uint64_t run) {
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (run != otaRun_) return;
    DeviceState& s = state_;
    const HeartbeatRecord before = heartbeatRecord(s);
    const Ms step(options_.otaStepMs);
    if (s.ota_upgrade_status == 1) {
      // Advances by at least 1 so that the installation ends. With a step of 30 it shows 30, 60
      // and 90; the next sum, 120, is capped at 100 and the outcome is chosen in that same step.
      const int percent = s.ota_upgrade_percent + std::max(1, options_.otaPercentStep);
      if (percent < 100) {
        s.ota_upgrade_percent = static_cast<uint8_t>(percent);
        later(step, [this, run] { otaStep(run); });
      } else {
        s.ota_upgrade_percent = 100;
        switch (options_.otaOutcome) {
          case OtaOutcome::Success:
            s.ota_upgrade_status = 2;
            finishOta(true);
            break;
          case OtaOutcome::Busy24ThenSuccess:
            // Error 24 stays visible for one step; the queued call then finds status 3 with code
            // 24 and turns it into success.
            s.ota_upgrade_status = 3;
            s.ota_error_code = 24;
            later(step, [this, run] { otaStep(run); });
            break;
          case OtaOutcome::Failure:
            s.ota_upgrade_status = 3;
            s.ota_error_code = options_.otaErrorCode;
            finishOta(false);
            break;
        }
      }
    } else if (s.ota_upgrade_status == 3 && s.ota_error_code == 24) {
      s.ota_upgrade_status = 2;
      s.ota_error_code = 0;
      finishOta(true);
    }
    changed = heartbeatRecord(s) != before;
  }
  if (changed) notifyChanged();
}

void KovModel::finishOta(bool success) {
  state_.usb_mode = false;
  // Queued with no delay instead of being run here, where otaStep still holds mutex_.
  later(Ms(0), [this] { setVolume(false); });
  // After a failure, or with no new firmware configured, no reboot follows and the final status
  // and percentage stay readable.
  if (!success || options_.firmwareAfterOta.empty()) return;
  const std::string firmware = options_.firmwareAfterOta;
  later(Ms(options_.otaRebootMs), [this, firmware] {
    // The new version and cleared progress are in the state before the replug is requested.
    mutate([this, firmware](DeviceState& s) {
      s.firmware_version = firmware;
      s.ota_upgrade_status = 0;
      s.ota_error_code = 0;
      s.ota_upgrade_percent = 0;
      ++obs_.reboots;
    });
    requestBus(BusRequest::ReplugKeep);
  });
}

}  // namespace kovsim
