// ViewModelFixture: the test bed of the view-model tests. A real KOV::KovDevice talks to the device
// simulator over the real link, and the account and binding services run on the local HTTPS
// cloud, so one call brings the device to bound and authenticated for a signed-in account.
//
// Use (include "views/support/view_model_fixture.h" first: it brings the simulator's headers before
// Qt's; in CMake: kov_add_test(<name> SOURCES ... LIBS kov_views_fixture kov_views kov_session DEVSIM)):
//   ViewModelFixture fx_;                           // a member of the test object
//   initTestCase(): QVERIFY2(fx_.Start(), qPrintable(fx_.Error()));
//   cleanup():      fx_.Reset();                    // device released, account signed out, logs cleared
//   In a test:
//     KOV::DeviceCommandViewModel vm;
//     fx_.AddSink([&vm](std::shared_ptr<KOV::KovDevice>& d) { vm.SetDevice(d); });  // as the composition root
//                                                    // (Reset() drops the sinks; none may outlive its view model)
//     QVERIFY2(fx_.Connect(), qPrintable(fx_.Error()));    // plugged, signed in, bound, authenticated
//     QSignalSpy changed(&vm, &KOV::DeviceCommandViewModel::micVolumeChanged);
//     QVERIFY(fx_.SetState([](kovsim::DeviceState& s) { s.audio_mic_volume = 33; }));  // the device reports it
//     QCOMPARE(changed.count(), 1);
//     QCOMPARE(fx_.Written([&] { vm.setMicVolume(20); }), (ViewModelFixture::Commands{{41, {20}}}));
//     QCOMPARE(fx_.Events("update_setting").size(), 1);      // analytics, as the analytics library got them
//     fx_.OpenedUrls(); fx_.HostVolumes();                   // outside actions and the computer's volume
//
// The device pointer the view models get is the fixture's member (Current()), at one address for
// the whole test, as the device controller's member is in the program: the composition root hands
// it on by reference. Connect() again replaces the device the way the controller does (the old one
// is released first), Unplug() hands over no device.
#pragma once

#include "kovsim.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/model_manager.h"
#include "cloudsim/cloud_server.h"
#include "devices/kov_device/kov_device.h"
#include "utilities/common/common_enums.h"

namespace KOV {
class FakeAudioVolume;
class PcMavlink;
class RecordingOutsideActions;
class UserInformationViewModel;
}  // namespace KOV

// What the local cloud and the simulator share.
namespace vmfixture {

constexpr const char* kSerial = "KOVA12345";
constexpr const char* kBindKey = "0123456789abcdefXYZ";
constexpr const char* kUserToken = "tok-user";
constexpr std::int64_t kUserId = 42;

// A device bound to the signed-in account that allows analytics, default firmware (pushed heartbeats).
kovsim::DeviceState BoundState();
// Meeting time that moves only when a test sets it.
kovsim::ModelOptions QuietModel();

struct DeviceOptions {
  std::string serial = kSerial;
  kovsim::DeviceState state = BoundState();
  kovsim::ModelOptions model = QuietModel();
  // The cloud's binding of the serial at plug time (empty: not bound in the cloud).
  std::optional<std::int64_t> cloudUser = kUserId;
};

}  // namespace vmfixture

class ViewModelFixture {
 public:
  static constexpr const char* kSerial = vmfixture::kSerial;
  static constexpr const char* kBindKey = vmfixture::kBindKey;
  static constexpr const char* kUserToken = vmfixture::kUserToken;
  static constexpr std::int64_t kUserId = vmfixture::kUserId;

  // One command as the device received it: pc_link id and decrypted payload.
  using Command = std::pair<int, std::vector<uint8_t>>;
  using Commands = std::vector<Command>;
  using DeviceOptions = vmfixture::DeviceOptions;

  static kovsim::DeviceState BoundState() { return vmfixture::BoundState(); }
  static kovsim::ModelOptions QuietModel() { return vmfixture::QuietModel(); }
  // A set-up device bound to nobody, neither on the device nor in the cloud.
  static DeviceOptions Unbound();

  ViewModelFixture();
  ~ViewModelFixture();
  ViewModelFixture(const ViewModelFixture&) = delete;
  ViewModelFixture& operator=(const ViewModelFixture&) = delete;

  // Starts the local cloud, points the program's hosts at it, installs the outside-action
  // recorder and the fake computer volume, switches analytics on. Once per test object.
  bool Start();
  // Between tests: releases the device, unplugs the simulator, drops the composition root's sinks,
  // makes a new signed-out account view model, clears the logs and the cloud's scripts.
  void Reset();
  QString Error() const { return error_; }

  // Registers a receiver of the current device, after the account view model (as the program).
  void AddSink(KOV::ModelManager::DeviceSink sink);

  // Signs the account in, plugs the device, creates the device object, hands it over and waits
  // until it is bound and authenticated and its first heartbeat is in.
  bool Connect(const DeviceOptions& options);
  bool Connect() { return Connect(DeviceOptions()); }
  // As Connect, but waits only until the device object reaches `status`.
  bool Plug(const DeviceOptions& options, KOV::CommonEnums::ConnectBindingStatus status, bool signIn = true);
  // The device leaves: the device object is released, then no device is handed over.
  void Unplug();
  // The account view model signs in with the scenario's token (request to the local cloud).
  bool SignIn();

  std::shared_ptr<KOV::KovDevice>& Current() { return current_; }
  std::shared_ptr<KOV::UserInformationViewModel> Account() const { return account_; }
  kovsim::Device* SimDevice() const { return sim_device_; }
  std::shared_ptr<kovsim::KovModel> Model() const;
  cloudsim::CloudServer& Cloud() { return server_; }

  // Changes the simulated device's state and waits until the device object has taken the status
  // that follows the change (full status reply or heartbeat, by firmware generation).
  bool SetState(const std::function<void(kovsim::DeviceState&)>& change);
  // Asks for the device's status and waits until the device object has handled the answer and
  // every heartbeat sent before it.
  bool Refresh();

  // The commands an action sent, in order (status polling and setting reads left out): a fence
  // command follows the action on the same link, and everything before it is the action's.
  Commands Written(const std::function<void()>& action);

  // Analytics events by name, with their properties, in the order they were reported.
  QList<QJsonObject> Events(const QString& name) const;
  QStringList EventNames() const;
  void ClearEvents();
  // Addresses handed to the desktop, and the computer volumes set.
  QList<QUrl> OpenedUrls() const;
  // The recorder that stands in for the desktop (it accepts every address unless told otherwise).
  KOV::RecordingOutsideActions& Outside() { return *outside_; }
  std::vector<int> HostVolumes() const;

 private:
  void ReleaseDevice();
  void HandOver(std::shared_ptr<KOV::KovDevice> next);
  void NewAccount();
  // Waits until the device object has handled a heartbeat asked for now.
  bool FirstHeartbeat();
  // Sends the fence command on the device's link (counted, so that a wait can tell whose answer came).
  void SendFence(KOV::PcMavlink& link);
  bool Fail(const QString& why);

  cloudsim::CloudServer server_;
  std::shared_ptr<KOV::RecordingOutsideActions> outside_;
  std::shared_ptr<KOV::FakeAudioVolume> volume_;
  std::shared_ptr<KOV::UserInformationViewModel> account_;
  std::shared_ptr<KOV::KovDevice> current_;  // the controller's member
  kovsim::Device* sim_device_ = nullptr;
  int heartbeats_ = 0;  // handled by the device object
  int fences_ = 0;      // answers to the fence command handled
  int fencesSent_ = 0;  // fence commands sent
  QString error_;

  mutable std::mutex events_mutex_;
  std::vector<std::pair<QString, QJsonObject>> events_;
};
