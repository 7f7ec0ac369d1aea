// Fuzz target: the reply handlers of the binding service requests (bind, benefits, membership
// address, unbind token, binding key, reported unbind, offline unbind) and of the account's
// sign-out notice, each fed a finished reply through the reply reader. Byte 0 modulo 8 picks the
// handler, byte 1 the transport outcome (status 200, an HTTP error status, or no status with a
// network error), the rest is the body. The device object has no link and no signed-in user's
// view model answers a sign-out, so nothing leaves the process; the developer-visible flag is on,
// so whole replies are logged in their masked form.
// Checks: the bind command is only prepared with a bind key of at least 16 bytes; the prepared
// text fields hold the reply's texts cut to their width; no bind key, device token or unbind
// token of the reply reaches the log unless the same text stands elsewhere in the reply.
#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/services/model_manager.h"
#include "app/view_model/user_information/user_information_view_model.h"
#include "devices/kov_device/kov_device.h"
#include "fake_reply.h"
#include "fuzz_app_support.h"
#include "fuzz_check.h"
#include "settings/app_settings.h"
#include "utilities/platform/audio_volume.h"

namespace KOV {

class KovDeviceTestAccess {
 public:
  static void Handle(KovDevice& d, int handler, QNetworkReply* reply) {
    switch (handler) {
      case 0: d.OnBindDevToCloudReply(reply); break;
      case 1: d.OnGetBenefitInfoReply(reply); break;
      case 2: d.OnGetMemberShipUrlReply(reply); break;
      case 3: d.OnGetUnBindDeviceTokenReply(reply); break;
      case 4: d.OnGetBindingKeyFormCloudReply(reply); break;
      case 5: d.OnReportUnBindDevToCloudReply(reply); break;
      default: d.OnOfflineUnBindDevToCloudReply(reply); break;
    }
  }
  static pc_link_bind_dev_cmd_t& bindCommand(KovDevice& d) { return d.bind_dev_cmd_; }
  static pc_link_auth_dev_cmd_t& authCommand(KovDevice& d) { return d.auth_dev_cmd_; }
};

class UserInformationViewModelTestAccess {
 public:
  static void Handle(UserInformationViewModel& m, QNetworkReply* reply) { m.OnLogOutNotifyCloudReply(reply); }
};

}  // namespace KOV

namespace {

using KOV::KovDeviceTestAccess;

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
  fuzzapp::CaptureLog();
  KOV::KovDevice::Timings timings;
  timings.cloudRetryMs = 3600 * 1000;  // no retry fires within an input
  KOV::KovDevice::SetTimingsForTest(timings);
  KOV::KovDevice::SetCreateControllerForTest(false);
  KOV::AudioVolume::setInstance(std::make_shared<SilentVolume>());
  KOV::AppSettings::Singleton()->setDevelopVisible(true);
  User() = std::make_shared<KOV::UserInformationViewModel>();
  User()->SetAccountForTest(QStringLiteral("4711"), QStringLiteral("Nick"), QStringLiteral("nick@example.invalid"),
                            QStringLiteral("+100"));
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(User());
}

struct Outcome {
  int status;
  QNetworkReply::NetworkError error;
};

Outcome PickOutcome(uint8_t byte) {
  static const Outcome kOutcomes[] = {
      {200, QNetworkReply::NoError},
      {200, QNetworkReply::NoError},
      {500, QNetworkReply::InternalServerError},
      {404, QNetworkReply::ContentNotFoundError},
      {0, QNetworkReply::HostNotFoundError},
      {0, QNetworkReply::OperationCanceledError},
      {0, QNetworkReply::ConnectionRefusedError},
      {302, QNetworkReply::NoError},
  };
  return kOutcomes[byte % (sizeof(kOutcomes) / sizeof(kOutcomes[0]))];
}

bool IsSecretKey(const QString& key, bool isUnbindToken, bool top) {
  return key == QLatin1String("bindKey") || key == QLatin1String("deviceToken") ||
         (top && isUnbindToken && key == QLatin1String("data"));
}

// The reply's secrets (bind keys, device tokens and, for the unbind token reply, "data") and the
// reply with each of them replaced by "***".
QJsonValue Masked(const QJsonValue& value, bool isUnbindToken, bool top, std::vector<std::string>& secrets) {
  if (value.isObject()) {
    QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
      if (IsSecretKey(it.key(), isUnbindToken, top)) {
        if (it.value().isString()) secrets.push_back(it.value().toString().toStdString());
        it.value() = QStringLiteral("***");
      } else {
        it.value() = Masked(it.value(), isUnbindToken, false, secrets);
      }
    }
    return object;
  }
  if (value.isArray()) {
    QJsonArray array = value.toArray();
    for (auto it = array.begin(); it != array.end(); ++it) *it = Masked(*it, isUnbindToken, false, secrets);
    return array;
  }
  return value;
}

// Runs one handler on a new device object and returns what it logged.
std::string RunHandler(int handler, const Outcome& outcome, const QByteArray& body, pc_link_bind_dev_cmd_t* bind,
                       pc_link_auth_dev_cmd_t* auth) {
  auto device = std::make_shared<KOV::KovDevice>(QStringLiteral("KOVFUZZ0001"));
  fuzzapp::TakeLog();
  // The reply owns itself: the handlers hand it to deleteLater.
  auto* reply = new fuzzapp::FakeReply(outcome.status, outcome.error, body);
  if (handler == 7) {
    KOV::UserInformationViewModelTestAccess::Handle(*User(), reply);
  } else {
    KovDeviceTestAccess::Handle(*device, handler, reply);
  }
  if (bind) *bind = KovDeviceTestAccess::bindCommand(*device);
  if (auth) *auth = KovDeviceTestAccess::authCommand(*device);
  // Deleted replies and posted work, before the log is read.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
  device.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return fuzzapp::TakeLog();
}

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <std::size_t N>
bool ZeroBehindText(const char (&field)[N]) {
  const std::size_t used = strnlen(field, N);
  for (std::size_t i = used; i < N; ++i) {
    if (field[i] != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 2) return 0;
  const int handler = data[0] % 8;
  const Outcome outcome = PickOutcome(data[1]);
  const QByteArray body(reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(size - 2));

  pc_link_bind_dev_cmd_t bind{};
  pc_link_auth_dev_cmd_t auth{};
  const std::string log = RunHandler(handler, outcome, body, &bind, &auth);

  const QJsonDocument document = QJsonDocument::fromJson(body);
  const QJsonObject replyData = document.object().value(QStringLiteral("data")).toObject();
  if (handler == 0 && bind.bind_key[0] != 0) {
    // Prepared only from a usable key, and each text cut to its field.
    const std::string key = replyData.value(QStringLiteral("bindKey")).toString().toStdString();
    FUZZ_CHECK(key.size() >= 16);
    FUZZ_CHECK(FieldText(bind.bind_key) == key.substr(0, std::min(key.size(), sizeof(bind.bind_key))).c_str());
    FUZZ_CHECK(std::memcmp(bind.bind_key, auth.bind_key, sizeof(auth.bind_key)) == 0);
    const std::string token = replyData.value(QStringLiteral("deviceToken")).toString().toStdString();
    FUZZ_CHECK(FieldText(bind.device_token) ==
               token.substr(0, std::min(token.size(), sizeof(bind.device_token))).c_str());
  }
  FUZZ_CHECK(ZeroBehindText(bind.user_id) && ZeroBehindText(bind.bind_key) && ZeroBehindText(bind.cloud_url) &&
             ZeroBehindText(bind.device_token) && ZeroBehindText(bind.membership_url) &&
             ZeroBehindText(bind.storage_limit) && ZeroBehindText(bind.vip_level) && ZeroBehindText(auth.bind_key));

  if (document.isObject()) {
    std::vector<std::string> secrets;
    const QJsonValue masked = Masked(document.object(), handler == 3, true, secrets);
    std::string maskedLog;
    for (const std::string& secret : secrets) {
      if (secret.size() < 8 || log.find(secret) == std::string::npos) continue;
      // The same text may stand elsewhere in the reply or in a fixed text: the run with every
      // secret masked shows it then too.
      if (maskedLog.empty()) {
        maskedLog = RunHandler(handler, outcome, QJsonDocument(masked.toObject()).toJson(QJsonDocument::Compact),
                               nullptr, nullptr);
      }
      if (maskedLog.find(secret) != std::string::npos) continue;
      std::fprintf(stderr, "secret in the log: %s\n%s\n", secret.c_str(), log.c_str());
      FUZZ_CHECK(false);
    }
  }
  return 0;
}
