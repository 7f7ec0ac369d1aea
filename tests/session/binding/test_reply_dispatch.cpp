// Replies reach the device object whole and in the order the device sent them while reply
// handlers send the sign-in token to the cloud, and none of those handlers waits on the credential
// store: the token is kept in memory. The device simulator streams replies (status polls every 40 ms plus a two-piece
// reply 144 every 30 ms) through a bind, the start-up check of the now bound device with a
// signed-in user, and an unbind that the device reports in its status.
//
// Run as test_reply_dispatch with a credential store that takes 5 s for every read (counted), and
// as test_reply_dispatch_keychain with the real keychain store inside a private D-Bus session
// (run_in_private_keyring.sh; KOV_REPLY_DISPATCH_STORE=keychain).
#include "kovsim.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

#include "binding_test_support.h"
#include "modules/usbcdc/pcmav_link.h"
#include "settings/keychain_credential_store.h"
#include "settings/memory_credential_store.h"
#include "utilities/common/qml_helper.h"

using KOV::CommonEnums;
using KOV::KovDevice;
using KOV::PcMavlink;

namespace {

const std::string kSn = "KOVA12345";
const cloudsim::Endpoint kReport = cloudsim::Endpoint::any("POST", "/summary-service/deviceBinding/unbindDevice");
const cloudsim::Endpoint kUnbindToken =
    cloudsim::Endpoint::any("POST", "/summary-service/deviceBinding/getUnBindDeviceToken");
const cloudsim::Endpoint kBind = cloudsim::Endpoint::any("POST", "/summary-service/deviceBinding/v2/bindDevice");

struct Reply {
  int cmd = -1;
  QByteArray payload;
  bool sealedAcrossKeyChange = false;  // see Harvest
};

bool Same(const Reply& got, const Reply& sent) {
  if (got.cmd != sent.cmd || got.payload.size() != sent.payload.size()) return false;
  return sent.sealedAcrossKeyChange || got.payload == sent.payload;
}

// A credential store that answers from memory, but only after 5 s (as a locked keyring does); it
// counts the reads.
class SlowCredentialStore : public KOV::MemoryCredentialStore {
 public:
  ReadResult Read(QString* secret) override {
    QThread::msleep(5000);
    return MemoryCredentialStore::Read(secret);
  }
};

QString Describe(const std::vector<Reply>& replies, size_t from, size_t count) {
  QStringList out;
  for (size_t i = from; i < replies.size() && i < from + count; ++i) {
    out << QStringLiteral("%1(%2)").arg(replies[i].cmd).arg(replies[i].payload.size());
  }
  return out.join(QLatin1Char(' '));
}

}  // namespace

class ReplyDispatchTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    bindtest::CommonInit();
    KovDevice::Timings timings = bindtest::ShortTimings();
    timings.fastPollMs = 40;  // generation-0 firmware polls the full status (reply 64, three pieces)
    KovDevice::SetTimingsForTest(timings);
    cloudsim::CloudServer::installTrust();
    QVERIFY2(server_.start(), qPrintable(server_.errorString()));
    bindtest::PointHostsAt(&server_);
    server_.setCloudBinding(kSn, std::nullopt);

    if (qgetenv("KOV_REPLY_DISPATCH_STORE") == "keychain") {
      const QByteArray reason = qgetenv("KOV_KEYRING_SKIP_REASON");
      if (!reason.isEmpty()) QSKIP(qPrintable(QStringLiteral("no private session bus: ") + QString::fromUtf8(reason)));
      if (qgetenv("KOV_PRIVATE_KEYRING") != "1") QSKIP("not started by run_in_private_keyring.sh");
      auto store = KOV::KeychainCredentialStore::AccountTokenStore();
      QVERIFY(store->Remove());
      KOV::AppSettings::Singleton()->SetCredentialStore(std::move(store));
    } else {
      auto store = std::make_unique<SlowCredentialStore>();
      slow_ = store.get();
      KOV::AppSettings::Singleton()->SetCredentialStore(std::move(store));
    }
  }

  void cleanupTestCase() {
    streamer_.stop();
    KOV::ModelManager::GetInstance()->ResetForTest();
    user_.reset();
    bindtest::ReleaseDevice(device_);
    kovsim::Simulator::instance().reset();
    server_.stop();
  }

  void repliesStayWholeAndInOrder();

 private:
  // A new device object (and link) for the simulated device; its replies are recorded.
  void OpenDevice() {
    received_.emplace_back();
    sent_.emplace_back();
    keyConfirmed_ = false;
    mark_ = sim_->eventMark();
    device_ = std::make_shared<KovDevice>(QString::fromStdString(kSn));
    const std::shared_ptr<PcMavlink> link = device_->GetPcMavLink();
    QVERIFY(link);
    std::vector<Reply>* received = &received_.back();
    // Connected after the device object: a nested dispatch would show up here out of order.
    connect(link.get(), &PcMavlink::pcReadyRead, this, [received](int cmd, QByteArray payload, int) {
      received->push_back(Reply{cmd, std::move(payload), false});
    });
    user_->SetDevice(device_);
  }
  void CloseDevice() {
    Harvest();
    bindtest::ReleaseDevice(device_);
  }
  // The replies the simulator sent since the last harvest, in the order they went out. A reply
  // to command 20 reaches the host with length 0: the packet layer empties it on delivery.
  // The host takes the session key from command 19 as it sends it, so an encrypted reply that the
  // device sealed before it had read that command may be opened with the new key: until the
  // link's reply 19, encrypted replies are compared by command and length only.
  void Harvest() {
    const std::vector<kovsim::Event> events = sim_->eventsSince(mark_);
    if (!events.empty() && events.front().number != mark_ + 1) overflowed_ = true;
    for (const kovsim::Event& e : events) {
      mark_ = e.number;
      if (e.layer != kovsim::Layer::Command || e.dir != kovsim::Direction::DeviceToHost) continue;
      QByteArray payload(reinterpret_cast<const char*>(e.data.data()), static_cast<qsizetype>(e.data.size()));
      if (e.cmd == PC_LINK_CMD_DEV_UNAUTH) payload.clear();
      const bool encrypted = e.cmd >= 17 && e.cmd != 71 && e.cmd != 128;
      sent_.back().push_back({e.cmd, payload, encrypted && !keyConfirmed_});
      if (e.cmd == PC_LINK_CMD_AUTH_DEV) keyConfirmed_ = true;
    }
  }
  // What the host received on each link is what the device sent on it, from the start: the
  // whole sequence, or (for a link closed while replies were on their way) a prefix of it.
  void CompareLink(size_t link, bool complete) {
    const std::vector<Reply>& got = received_.at(link);
    const std::vector<Reply>& sent = sent_.at(link);
    QVERIFY2(
        got.size() <= sent.size(),
        qPrintable(QStringLiteral("link %1: %2 replies received, %3 sent").arg(link).arg(got.size()).arg(sent.size())));
    for (size_t i = 0; i < got.size(); ++i) {
      QVERIFY2(Same(got[i], sent[i]), qPrintable(QStringLiteral("link %1, reply %2: received %3, sent %4")
                                                     .arg(link)
                                                     .arg(i)
                                                     .arg(Describe(got, i, 4), Describe(sent, i, 4))));
    }
    if (complete) QCOMPARE(got.size(), sent.size());
  }

  cloudsim::CloudServer server_;
  kovsim::Device* sim_ = nullptr;
  SlowCredentialStore* slow_ = nullptr;  // owned by the settings object
  std::shared_ptr<KOV::UserInformationViewModel> user_;
  std::shared_ptr<KovDevice> device_;
  QTimer streamer_;
  uint64_t mark_ = 0;
  bool overflowed_ = false;
  bool keyConfirmed_ = false;                 // the open link's reply 19 has gone out
  std::vector<std::vector<Reply>> received_;  // per link
  std::vector<std::vector<Reply>> sent_;      // per link
};

void ReplyDispatchTest::repliesStayWholeAndInOrder() {
  kovsim::Simulator& simulator = kovsim::Simulator::instance();
  simulator.reset();
  kovsim::DeviceConfig config;
  config.serial = L"KOVA12345";
  config.initial = kovsim::DeviceState::preset("default");
  config.initial->firmware_version = "KOV_0.3.15.5";
  config.initial->unbind_token = "ut-1";
  sim_ = &simulator.plug(config);
  user_ = bindtest::SignIn(nullptr);
  const int readsAtSignIn = slow_ ? slow_->reads : 0;
  OpenDevice();
  if (simulator.counters().opens == 0) QSKIP("the link session does not open the device");

  // A two-piece reply 144 every 30 ms, whatever else is going on.
  streamer_.setInterval(30);
  connect(&streamer_, &QTimer::timeout, this, [this] {
    if (device_) device_->GetSystemBaseInfo();
  });
  streamer_.start();

  // Bind: the binding request to the cloud asks for the token inside the dispatch of a reply.
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::Connected, 15000);
  QVERIFY(device_->StartBind());
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::BindSuccessed, 20000);
  QCOMPARE(server_.count(kBind), 1);
  QCOMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>(42));
  CloseDevice();

  // The device, now bound, appears again: its reply 0 asks the cloud for the unbind token with the
  // user's token, then the device authenticates and the status polls stream.
  OpenDevice();
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::BindSuccessed, 20000);
  QCOMPARE(server_.count(kUnbindToken), 1);

  // Unbind confirmed on the device: the next status reply reports it, and its dispatch reports
  // the unbinding to the cloud with the user's token.
  QSignalSpy confirm(KOV::QmlHelper::Singleton(), &KOV::QmlHelper::notifyUnbindConfirm);
  QVERIFY(device_->UnBindDevCmd(false));
  QTRY_COMPARE_WITH_TIMEOUT(confirm.count(), 1, 10000);
  std::string detail;
  QVERIFY2(sim_->deviceAction("confirm unbind", &detail), detail.c_str());
  QTRY_COMPARE_WITH_TIMEOUT(device_->GetConnectBindingStatus(), CommonEnums::Connected, 20000);
  QVERIFY(server_.waitForRequests(kReport, 1, 10000));
  QTRY_COMPARE(server_.cloudBinding(kSn), std::optional<std::int64_t>());

  // Let the stream run dry, then every reply sent on the open link must have arrived.
  streamer_.stop();
  QTRY_VERIFY_WITH_TIMEOUT(
      [this] {
        Harvest();
        return received_.back().size() >= sent_.back().size();
      }(),
      10000);
  Harvest();
  CompareLink(0, false);
  CompareLink(1, true);
  QVERIFY2(!overflowed_, "the simulator's event log dropped events between two harvests");
  // The replies whose handlers send the user's token (bind, unbind token, unbind report) took it
  // from memory: none of them waited on the store.
  if (slow_) QCOMPARE(slow_->reads, readsAtSignIn);
  QCOMPARE(server_.count(kUnbindToken), 1);
}

QTEST_MAIN(ReplyDispatchTest)
#include "test_reply_dispatch.moc"
