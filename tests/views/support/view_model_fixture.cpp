/*
 * Drives a real device object against a simulated device and a local cloud, and lets a test
 * observe both ends. Start() installs the process-wide replacements once and Reset() returns them
 * to a known state; Plug() then sets the cloud binding, signs in, plugs the simulated device and
 * hands a new device object to the registered sinks. Waits run the event loop until a condition
 * holds or a timeout ends them. Counted fence commands mark a point in the command stream, which
 * Refresh() uses on the answering side and Written() on the receiving side.
 */
#include "views/support/view_model_fixture.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>
#include <QThreadPool>

#include <set>
#include <utility>

#include "app/view_model/user_information/user_information_view_model.h"
#include "modules/analysis/applog/applog_test_hook.h"
#include "modules/usbcdc/pcmav_link.h"
#include "settings/app_settings.h"
#include "utilities/helper/cloud_hosts.h"
#include "utilities/platform/audio_volume.h"
#include "utilities/platform/outside_actions.h"

namespace {

constexpr int kBindTimeoutMs = 20000;
constexpr int kStepTimeoutMs = 5000;

// The fence of Written(): a status query the program itself never sends.
constexpr int kFence = PC_LINK_CMD_MEETING_GET_STATUS;

// Commands the device object sends by itself (status polls, the Wi-Fi scan shortly after
// authentication); Written() leaves them out.
const std::set<int> kBackground = {PC_LINK_CMD_GET_DEV_STATUS, PC_LINK_CMD_GET_SYS_BASE_INFO,
                                   PC_LINK_CMD_GET_WIFI_BASE_INFO, PC_LINK_CMD_WIFI_SCAN};

// Every host of the program on the loopback: the summary and account hosts on the local cloud,
// every other host on a closed port.
void PointHostsAt(cloudsim::CloudServer& server) {
  using KOV::CloudHost;
  // Walks the enum by value, so the hosts between these two enumerators must be contiguous. The
  // closed port is set for all of them first, and the pairs below then overwrite the ones the
  // local cloud serves.
  for (int h = static_cast<int>(CloudHost::SummaryTestCN); h <= static_cast<int>(CloudHost::CrashCollector); ++h) {
    KOV::CloudHosts::SetForTest(static_cast<CloudHost>(h), QStringLiteral("https://127.0.0.1:9"));
  }
  const std::pair<CloudHost, cloudsim::Host> pairs[] = {
      {CloudHost::SummaryTestCN, cloudsim::Host::SummaryTestCn},
      {CloudHost::SummaryTestOther, cloudsim::Host::SummaryTestOther},
      {CloudHost::SummaryPreRelease, cloudsim::Host::SummaryPreRelease},
      {CloudHost::SummaryReleaseCN, cloudsim::Host::SummaryReleaseCn},
      {CloudHost::SummaryReleaseUS, cloudsim::Host::SummaryReleaseUs},
      {CloudHost::SummaryReleaseEU, cloudsim::Host::SummaryReleaseEu},
      {CloudHost::OpenApiTest, cloudsim::Host::OpenApiTest},
      {CloudHost::OpenApiPreRelease, cloudsim::Host::OpenApiPreRelease},
      {CloudHost::OpenApiRelease, cloudsim::Host::OpenApiRelease},
  };
  for (const auto& [program, sim] : pairs) KOV::CloudHosts::SetForTest(program, QString::fromLatin1(server.url(sim)));
}

// Widens char by char without decoding, which gives the right text for ASCII serials only.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

// The user id goes in as decimal text, "42", and matches the default cloudUser of DeviceOptions,
// so the device and the cloud agree on the owner.
kovsim::DeviceState vmfixture::BoundState() {
  kovsim::DeviceState state = kovsim::DeviceState::bound(std::to_string(kUserId), kBindKey);
  state.user_improv_plan = 1;  // the device allows analytics
  return state;
}

kovsim::ModelOptions vmfixture::QuietModel() {
  kovsim::ModelOptions options;
  options.meetLongTickMs = 0;  // the meeting duration moves only when a test sets it
  return options;
}

// DeviceOptions starts out bound on both sides, so both the device state and the cloud user have
// to be replaced here.
ViewModelFixture::DeviceOptions ViewModelFixture::Unbound() {
  DeviceOptions options;
  options.state = kovsim::DeviceState::preset("default");
  options.state.user_improv_plan = 1;
  options.cloudUser = std::nullopt;
  return options;
}

ViewModelFixture::ViewModelFixture() = default;

// The device object goes first, while the simulator, the cloud and the replaced services it may
// still use exist. The call hook captures this fixture, so it has to be removed before events_ and
// its mutex are destroyed.
ViewModelFixture::~ViewModelFixture() {
  ReleaseDevice();
  account_.reset();
  KOV::ModelManager::GetInstance()->ResetForTest();
  kovsim::Simulator::instance().reset();
  applog::SetCallHookForTest({});
  KOV::OutsideActions::setInstance(nullptr);
  KOV::AudioVolume::setInstance(nullptr);
  server_.stop();
}

bool ViewModelFixture::Start() {
  QStandardPaths::setTestModeEnabled(true);
  KOV::KovDevice::SetTimingsForTest(KOV::KovDevice::Timings{});
  cloudsim::CloudServer::installTrust();
  if (!server_.start()) return Fail(QStringLiteral("local cloud: ") + server_.errorString());
  // Comes after the server has started, because the URLs are asked of the running server.
  PointHostsAt(server_);

  outside_ = std::make_shared<KOV::RecordingOutsideActions>();
  KOV::OutsideActions::setInstance(outside_);
  // Keeps event reports only: the first argument is the name, the second the properties as JSON.
  // Text that doesn't parse to an object is recorded with empty properties. The lock lets a report
  // arrive on another thread than the one reading events_.
  applog::SetCallHookForTest([this](const applog::Call& call) {
    if (call.function != "AppLog_onEvent" || call.args.size() < 2) return;
    const QJsonObject properties = QJsonDocument::fromJson(QByteArray::fromStdString(call.args[1])).object();
    std::lock_guard<std::mutex> lock(events_mutex_);
    events_.emplace_back(QString::fromStdString(call.args[0]), properties);
  });
  Reset();
  return true;
}

void ViewModelFixture::Reset() {
  ReleaseDevice();
  kovsim::Simulator::instance().reset();
  // Points into the simulator that was just reset, so it must not be kept; Model() then returns
  // null until the next Plug().
  sim_device_ = nullptr;
  account_.reset();
  KOV::ModelManager::GetInstance()->ResetForTest();

  KOV::AppSettings* settings = KOV::AppSettings::Singleton();
  // Removed before NewAccount() below, since a stored token would let the new view model start out
  // with an account.
  settings->DelPcToken();
  settings->setCloudEnvironmentType(KOV::CommonEnums::Release);
  settings->SetRegion(QString());
  settings->setDataReportEnabled(true);
  settings->setDevelopVisible(false);

  server_.clearScripts();
  server_.clearLog();
  server_.setCloudBinding(kSerial, std::nullopt);
  if (outside_) {
    outside_->clear();
    outside_->setOpenResult(true);
  }
  // Replaced rather than cleared, so HostVolumes() starts from a new object after each Reset().
  volume_ = std::make_shared<KOV::FakeAudioVolume>();
  KOV::AudioVolume::setInstance(volume_);
  ClearEvents();
  error_.clear();
  NewAccount();
}

void ViewModelFixture::NewAccount() {
  // The composition root's first view model: without a stored token it sends nothing yet.
  account_ = std::make_shared<KOV::UserInformationViewModel>();
  KOV::ModelManager::GetInstance()->SetUserInformationViewModel(account_);
  // The manager keeps the sink, so a shared pointer captured in it would keep the account view
  // model alive after account_ is reset. With the weak one, a late call does nothing.
  std::weak_ptr<KOV::UserInformationViewModel> weak = account_;
  KOV::ModelManager::GetInstance()->AddDeviceSink([weak](std::shared_ptr<KOV::KovDevice>& device) {
    if (const std::shared_ptr<KOV::UserInformationViewModel> account = weak.lock()) account->SetDevice(device);
  });
}

void ViewModelFixture::AddSink(KOV::ModelManager::DeviceSink sink) {
  KOV::ModelManager::GetInstance()->AddDeviceSink(std::move(sink));
}

bool ViewModelFixture::Fail(const QString& why) {
  error_ = why;
  return false;
}

bool ViewModelFixture::SignIn() {
  // An account that is already signed in is kept, so a second Connect() in one test sends no new
  // user request.
  if (account_->enableLogin()) return true;
  KOV::AppSettings::Singleton()->SetPcToken(QString::fromLatin1(kUserToken));
  account_->GetUserInfo();
  if (!QTest::qWaitFor([this] { return account_->enableLogin(); }, kStepTimeoutMs)) {
    return Fail(QStringLiteral("the account service did not sign the user in"));
  }
  return true;
}

bool ViewModelFixture::Connect(const DeviceOptions& options) {
  if (!Plug(options, KOV::CommonEnums::BindSuccessed)) return false;
  // The first heartbeat after the authentication fills the whole state.
  if (!FirstHeartbeat() || !Refresh()) return Fail(QStringLiteral("no status after the authentication"));
  return true;
}

bool ViewModelFixture::Plug(const DeviceOptions& options, KOV::CommonEnums::ConnectBindingStatus status,
                            bool signIn) {
  ReleaseDevice();
  kovsim::Simulator& sim = kovsim::Simulator::instance();
  sim.reset();
  // Set before the sign-in and before the device object exists, so that neither can meet the
  // binding left by an earlier plug.
  server_.setCloudBinding(options.serial, options.cloudUser);
  if (signIn && !SignIn()) return false;

  kovsim::DeviceConfig config;
  config.serial = Wide(options.serial);
  config.initial = options.state;
  config.modelOptions = options.model;
  sim_device_ = &sim.plug(config);

  HandOver(std::make_shared<KOV::KovDevice>(QString::fromStdString(options.serial)));
  // No event loop runs between the hand-over and this check, so the link must have been opened by
  // the time HandOver() returns. This reports a failed open at once instead of after the binding
  // timeout.
  if (sim.counters().opens == 0) return Fail(QStringLiteral("the link session did not open the simulated device"));
  // Tests for equality at the moments the wait looks, so the status should be one the device
  // object stays in. In the error text, -1 stands for no device object.
  if (!QTest::qWaitFor([this, status] { return current_ && current_->GetConnectBindingStatus() == status; },
                       kBindTimeoutMs)) {
    return Fail(QStringLiteral("binding status %1 instead of %2")
                    .arg(current_ ? int(current_->GetConnectBindingStatus()) : -1)
                    .arg(int(status)));
  }
  return true;
}

void ViewModelFixture::HandOver(std::shared_ptr<KOV::KovDevice> next) {
  // As the device controller: the previous device goes first, then the new one is handed on.
  ReleaseDevice();
  current_ = std::move(next);
  // Both sides of the fence count restart together; an old value on either side would make
  // Refresh() return too early or time out.
  heartbeats_ = fences_ = fencesSent_ = 0;
  if (current_) {
    // Serves as the context of both connections: the lambdas run in the device object's thread and
    // are disconnected when it is destroyed.
    KOV::KovDevice* device = current_.get();
    if (const std::shared_ptr<KOV::PcMavlink> link = current_->GetPcMavLink()) {
      // Queued after the device object's own handling of the same heartbeat.
      QObject::connect(link.get(), &KOV::PcMavlink::heartbeatResponseReceived, device, [this] { ++heartbeats_; },
                       Qt::QueuedConnection);
      QObject::connect(link.get(), &KOV::PcMavlink::pcReadyRead, device, [this](int cmd, QByteArray, int) {
        if (cmd == kFence) ++fences_;
      });
    }
  }
  KOV::ModelManager::GetInstance()->SetDevice(current_);
}

// Drops the fixture's reference, blocks until the global pool's tasks are done, then delivers what
// they posted to this thread. In that order, no leftover work of the old device runs in the middle
// of the next step.
void ViewModelFixture::ReleaseDevice() {
  if (!current_) return;
  current_.reset();
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::sendPostedEvents();
}

void ViewModelFixture::Unplug() {
  ReleaseDevice();
  // current_ is empty here, so the sinks receive a null device. sim_device_ stays set, so Model()
  // can still be asked for after an unplug.
  KOV::ModelManager::GetInstance()->SetDevice(current_);
  if (sim_device_ != nullptr) sim_device_->unplug();
}

std::shared_ptr<kovsim::KovModel> ViewModelFixture::Model() const {
  return sim_device_ != nullptr ? sim_device_->kovModel() : nullptr;
}

bool ViewModelFixture::Refresh() {
  if (!current_) return Fail(QStringLiteral("no device"));
  const std::shared_ptr<KOV::PcMavlink> link = current_->GetPcMavLink();
  if (!link) return Fail(QStringLiteral("no link"));
  // The status asked for now, and every heartbeat the device sent before it, reach the GUI thread
  // in the order the device sent them, before the fence's answer. The answers of earlier fences
  // (Written() does not wait for its fence's) come first: only the last one answers this one.
  current_->GetKovDevAllStatus();
  SendFence(*link);
  // Suppose Written() sent fence 1 and its answer is still under way: this call makes fencesSent_
  // 2, the late answer raises fences_ to 1, and the wait goes on until the second answer makes it
  // 2.
  if (!QTest::qWaitFor([this] { return fences_ >= fencesSent_; }, kStepTimeoutMs)) {
    return Fail(QStringLiteral("the device did not answer the status request"));
  }
  return true;
}

void ViewModelFixture::SendFence(KOV::PcMavlink& link) {
  // Counted before sending, so the number of answers can't run ahead of the number sent.
  ++fencesSent_;
  link.pc_link_snd_msg(kFence, nullptr, 0, 1);
}

// Any heartbeat handled from now on ends the wait, even one that was already queued. Connect()
// therefore calls Refresh() afterwards.
bool ViewModelFixture::FirstHeartbeat() {
  const int before = heartbeats_;
  current_->GetKovDevAllStatus();
  return QTest::qWaitFor([this, before] { return heartbeats_ > before; }, kStepTimeoutMs);
}

bool ViewModelFixture::SetState(const std::function<void(kovsim::DeviceState&)>& change) {
  const std::shared_ptr<kovsim::KovModel> model = Model();
  if (!model) return Fail(QStringLiteral("no simulated device"));
  model->update(change);
  // The status asked for after the change carries it (and follows any heartbeat it pushed).
  return Refresh();
}

// Without a device the action still runs, and the result is empty. Otherwise the simulator's event
// log is read from a mark taken before the action up to the fence. For example, a status poll,
// command 41 with payload {20} and the fence give the single entry {41, {20}}.
ViewModelFixture::Commands ViewModelFixture::Written(const std::function<void()>& action) {
  Commands out;
  if (sim_device_ == nullptr || !current_) {
    action();
    return out;
  }
  const uint64_t mark = sim_device_->eventMark();
  action();
  // The action itself may have released the device, for instance through Unplug().
  if (!current_) return out;
  // The fence goes out on the same link after the action's commands (its answer changes nothing).
  if (const std::shared_ptr<KOV::PcMavlink> link = current_->GetPcMavLink()) SendFence(*link);
  kovsim::Device* device = sim_device_;
  // Waits for the fence to reach the simulated device, not for its answer, which may still be
  // counted later.
  if (!QTest::qWaitFor([device, mark] { return kovsim::until::commandReceived(kFence, mark)(*device); },
                       kStepTimeoutMs)) {
    error_ = QStringLiteral("the fence command did not arrive");
    // No real command has the id -1, so a comparison fails even in a test that expects an empty
    // list.
    out.emplace_back(-1, std::vector<uint8_t>());
    return out;
  }
  for (const kovsim::Event& e : sim_device_->eventsSince(mark)) {
    if (e.layer != kovsim::Layer::Command || e.dir != kovsim::Direction::HostToDevice) continue;
    if (e.cmd == kFence) break;  // everything after the fence is later
    // Left out by id alone, so such a command is missing from the result even when the action
    // caused it.
    if (kBackground.count(e.cmd) != 0) continue;
    out.emplace_back(e.cmd, e.data);
  }
  return out;
}

// Returns copies taken under the lock, so the caller can go on reading while new events are
// recorded; an unknown name gives an empty list.
QList<QJsonObject> ViewModelFixture::Events(const QString& name) const {
  std::lock_guard<std::mutex> lock(events_mutex_);
  QList<QJsonObject> out;
  for (const auto& [event, properties] : events_) {
    if (event == name) out << properties;
  }
  return out;
}

QStringList ViewModelFixture::EventNames() const {
  std::lock_guard<std::mutex> lock(events_mutex_);
  QStringList out;
  for (const auto& entry : events_) out << entry.first;
  return out;
}

void ViewModelFixture::ClearEvents() {
  std::lock_guard<std::mutex> lock(events_mutex_);
  events_.clear();
}

QList<QUrl> ViewModelFixture::OpenedUrls() const {
  QList<QUrl> out;
  if (!outside_) return out;
  for (const KOV::RecordingOutsideActions::Action& a : outside_->actions()) {
    // Other kinds of recorded actions are skipped; the URLs keep the recorder's order.
    if (a.kind == KOV::RecordingOutsideActions::Action::OpenUrl) out << QUrl(a.target);
  }
  return out;
}

std::vector<int> ViewModelFixture::HostVolumes() const { return volume_ ? volume_->volumes() : std::vector<int>(); }
