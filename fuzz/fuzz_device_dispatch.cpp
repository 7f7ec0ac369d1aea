// Fuzz target: the device object's reply dispatch (KovDevice::ProcessRecv) with any command id
// and any payload length, and its heartbeat handling (the report decoder, then
// KovDevice::ProcessHeartbeatResponse). Byte 0: bit 0 signs a user in with a token. The rest is
// a run of steps on one new device object; each step's first byte picks its kind:
// - low two bits 0 or 1: a reply: the next byte is the command id (0-255; 255 stands for -1),
//   the next two a signed little-endian payload length, the next one the payload size n, then
//   n bytes (fewer at the end of the input);
// - 2: a heartbeat answer: the next 61 bytes are bytes 3-63 of the report;
// - 3: posted events and due timers run.
// The device object has no link; cloud requests go to a closed loopback port. Checks: the
// binding status stays one of its values, the meeting status within its four bits, and the
// serial number is only taken from a reply that names a device ("KOV...").
#include <QByteArray>
#include <QCoreApplication>
#include <QThreadPool>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "devices/kov_device/kov_device.h"
#include "fuzz_app_support.h"
#include "fuzz_check.h"
#include "modules/usbcdc/hid_protocol.h"
#include "settings/app_settings.h"
#include "utilities/platform/audio_volume.h"

namespace {

class SilentVolume : public KOV::AudioVolume {
 protected:
  void Apply(int) override {}
};

std::shared_ptr<KOV::UserInformationViewModel>& User() {
  static std::shared_ptr<KOV::UserInformationViewModel> user;
  return user;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzzapp::StartApplication(true);
  KOV::KovDevice::Timings timings;  // long enough that no timer fires within an input
  timings.fastPollMs = timings.slowPollMs = timings.heartbeatWatchdogMs = timings.monitorGuardMs = 3600 * 1000;
  timings.bindFlagRecheckMs = timings.passwordPollMs = timings.postAuthWifiScanMs = 3600 * 1000;
  timings.boundOtherCheckMs = timings.cloudRetryMs = timings.screenshotCaptureDelayMs = 3600 * 1000;
  timings.screenshotWatchdogMs = 3600 * 1000;
  KOV::KovDevice::SetTimingsForTest(timings);
  KOV::KovDevice::SetCreateControllerForTest(false);
  KOV::AudioVolume::setInstance(std::make_shared<SilentVolume>());
  KOV::AppSettings* settings = KOV::AppSettings::Singleton();
  settings->setMarkAndShot(false);
  settings->setAddTaskAndShot(false);
  User() = std::make_shared<KOV::UserInformationViewModel>();
  User()->SetAccountForTest(QStringLiteral("4711"), QStringLiteral("Nick"), QStringLiteral("nick@example.invalid"),
                            QStringLiteral("+100"));
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(User());
}

void SignIn(bool signedIn) {
  static bool current = false;
  if (signedIn == current) return;
  current = signedIn;
  if (signedIn) {
    KOV::AppSettings::Singleton()->SetPcToken(QStringLiteral("fuzz-user-token"));
    User()->setEnableLogin(true);
  } else {
    User()->setEnableLogin(false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 1) return 0;
  SignIn((data[0] & 1) != 0);
  auto device = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVFUZZ0001"));

  size_t at = 1;
  while (at < size) {
    const uint8_t kind = data[at++] & 3;
    if (kind <= 1) {
      if (at + 4 > size) break;
      const int cmd = data[at] == 255 ? -1 : data[at];
      const int16_t length = static_cast<int16_t>(data[at + 1] | (data[at + 2] << 8));
      size_t n = data[at + 3];
      at += 4;
      if (n > size - at) n = size - at;
      // The payload in a block of exactly its size: a read past it is an AddressSanitizer report.
      const QByteArray payload(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n));
      at += n;
      const QString serialBefore = device->GetCurrentKovDevSN();
      device->ProcessRecv(cmd, payload, length);
      const QString serial = device->GetCurrentKovDevSN();
      if (serial != serialBefore) {
        FUZZ_CHECK(cmd == PC_LINK_CMD_CHECK_DEV_STATUS);
        FUZZ_CHECK(serial.startsWith(QLatin1String("KOV")));
      }
    } else if (kind == 2) {
      uint8_t report[64] = {};
      report[0] = 3;
      report[1] = 0xEF;
      const size_t n = size - at < 61 ? size - at : 61;
      std::memcpy(report + 3, data + at, n);
      at += n;
      _pclink_heartbeat_short_status status{};
      transfor_carray_to_short_heartbeat(report, &status);
      device->ProcessHeartbeatResponse(status);
    } else {
      QCoreApplication::processEvents();
    }
    const int binding = static_cast<int>(device->GetConnectBindingStatus());
    FUZZ_CHECK(binding >= KOV::CommonEnums::NoConnect && binding <= KOV::CommonEnums::BindSuccessed);
    FUZZ_CHECK(device->GetMeetingStatus() >= 0 && device->GetMeetingStatus() <= 15);
  }
  device.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
