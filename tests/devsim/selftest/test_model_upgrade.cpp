// The USB-mode switch with its volume, and firmware installation, through the independent host;
// the volume fixture's sysfs and mountinfo layout.
#include "model_fixture.h"

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace kovsim;
using namespace modeltest;
namespace fs = std::filesystem;

namespace {

// Checks the condition first and the deadline second, so even a zero wait looks once. It returns
// on the first success, but a condition that stays false costs the whole wait; tests that expect
// something not to happen therefore pass a short time such as 200 ms.
template <typename F>
bool eventually(F condition, int ms = 2000) {
  const auto deadline = Clock::now() + Ms(ms);
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Ms(2));
  }
  return true;
}

// The process id keeps parallel runs apart and the name keeps tests of one run apart. What an
// earlier run left under the same path is deleted first, so each caller starts with an empty
// folder. An empty TMPDIR counts as unset.
std::string testFolder(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("kovsim_" + std::to_string(::getpid()) + "_" + name);
  fs::remove_all(root);
  fs::create_directories(root);
  return root.string();
}

// Two lower-case hex digits per digest byte: MD5's 16 bytes give 32 characters. The buffer of 3
// holds the two digits and the terminator that snprintf writes.
std::string md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_md5(), nullptr);
  std::string out;
  char buf[3];
  for (unsigned int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02x", digest[i]);
    out += buf;
  }
  return out;
}

// A file that cannot be opened reads as an empty string, not as an error. Tests that care about
// the difference ask fs::exists separately.
std::string readFile(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The request for command 68: byte 0 is zero and the package name starts at byte 1, so
// "software.swu" fills bytes 1 to 12. The copy has no length check, so a name has to fit behind
// byte 0.
std::vector<uint8_t> otaPayload(const std::string& package) {
  std::vector<uint8_t> p = text(129, "");
  p[0] = 0;
  std::memcpy(&p[1], package.data(), package.size());
  return p;
}

const std::string kPackage = "firmware package bytes";

// Adds a shared volume to the model tests and records what the model reports about it. The usual
// order is plugWithVolume, connect, switchToUsbMode and connect again, because the switch ends the
// host's link.
class UpgradeTest : public ModelTest {
 protected:
  // Plugs a device already bound to the fixture's user and key, then hands it the volume. Nothing
  // is mounted here: the volume shows through the USB-mode switch, setVolumePresent, or a direct
  // call of mount. The name picks the volume's folder, so it should differ between tests.
  void plugWithVolume(const ModelOptions& options, const std::string& name) {
    UsbVolumeOptions v;
    v.root = testFolder(name);
    v.serial = "KOVDISK_0001";
    volume_ = std::make_shared<UsbVolume>(v);
    DeviceState s = DeviceState::bound(kUser, kBindKey);
    s.soc_id = "SOC_0001";
    plugModel(s, options);
    model_->attachVolume(volume_);
    model_->setVolumeListener([this](bool present, const std::string& path) {
      // The model may call the listener from another thread than the test's, so the list is
      // written and read under the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      volumeEvents_.emplace_back(present, path);
    });
  }

  // Switches to USB mode: the device leaves the bus and comes back, each step on the held clock
  // so that the host sees the device gone however busy the machine is.
  void switchToUsbMode() {
    // Held before the request, because an accepted 67 starts the timed changes stepped through
    // below. With the clock running, the device could be back before the check that it left. A
    // failed ASSERT in this helper returns from the helper only, and the calling test goes on.
    model_->holdTimedChanges();
    ASSERT_EQ(call(67)->payload[0], 0);
    ASSERT_TRUE(model_->runNextTimedChange());
    ASSERT_FALSE(device_->plugged()) << "left the bus";
    // The old host goes while the device is off the bus. Whoever calls this has to connect again
    // before the next command.
    host_.reset();
    ASSERT_TRUE(model_->runNextTimedChange());
    ASSERT_TRUE(device_->plugged()) << "back on the bus";
    model_->releaseTimedChanges();
  }

  // Returns a copy, so the caller can look through it without the lock while further events
  // arrive.
  std::vector<std::pair<bool, std::string>> volumeEvents() {
    std::lock_guard<std::mutex> lock(mutex_);
    return volumeEvents_;
  }

  // The temporary stream closes at the end of the statement, so the whole package is on disk
  // before the next command. The package folder has to exist already, so tests mount the volume or
  // wait for it first.
  void putPackage(const std::string& bytes) {
    std::ofstream(fs::path(volume_->packageFolder()) / "software.swu", std::ios::binary) << bytes;
  }

  std::shared_ptr<UsbVolume> volume_;
  std::mutex mutex_;
  std::vector<std::pair<bool, std::string>> volumeEvents_;
};

// The two flags say whether the volume is present after the device has come back, first before the
// host authenticates again and then after it.
struct TimingCase {
  const char* name;
  VolumeTiming timing;
  bool beforeAuthentication;
  bool afterAuthentication;
};

class VolumeAppears : public UpgradeTest, public ::testing::WithParamInterface<TimingCase> {};

}  // namespace

TEST_P(VolumeAppears, AfterTheUsbModeSwitch) {
  ModelOptions o = quickOptions();
  o.volume = GetParam().timing;
  plugWithVolume(o, GetParam().name);
  connect();
  switchToUsbMode();
  EXPECT_TRUE(model_->state().usb_mode);
  EXPECT_EQ(model_->state().bind_flag, 1) << "persistent state kept";
  // A volume that is to appear gets the usual wait; one that is not gets a short look.
  auto appears = [&](bool expected) {
    return eventually([&] { return model_->volumePresent(); }, expected ? 2000 : 200);
  };
  // Asked before the host reconnects. For the "after" case the volume must stay away for the full
  // 200 ms here and then appear within 2 s of the new authentication, which shows what brings it.
  EXPECT_EQ(appears(GetParam().beforeAuthentication), GetParam().beforeAuthentication);
  connect();  // a fresh link: the host authenticates again
  EXPECT_EQ(appears(GetParam().afterAuthentication), GetParam().afterAuthentication);
  EXPECT_EQ(volume_->mounted(), GetParam().afterAuthentication);
  if (GetParam().afterAuthentication) {
    // The listener hears of the volume just after it shows in the state.
    ASSERT_TRUE(eventually([&] { return !volumeEvents().empty(); }));
    const auto events = volumeEvents();
    // Exactly one event: the volume's arrival is reported once, and neither the switch nor the
    // second authentication adds another.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].first);
    EXPECT_EQ(events[0].second, volume_->mountPoint());
  }
  expectClean();
}

// The case name becomes both the test's suffix, where googletest takes letters, digits and
// underscores, and the name of the volume's folder.
INSTANTIATE_TEST_SUITE_P(Table, VolumeAppears,
                         ::testing::Values(TimingCase{"before", VolumeTiming::BeforeReauthentication, true, true},
                                           TimingCase{"after", VolumeTiming::AfterReauthentication, false, true},
                                           TimingCase{"never", VolumeTiming::Never, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A withheld volume stays away through the next switch and its authentication, shows when the
// control asks for it, and the switch after that shows it as usual again.
TEST_F(UpgradeTest, WithheldVolumeAtTheNextSwitchOnly) {
  plugWithVolume(quickOptions(), "withheld");
  model_->withholdVolumeAtNextSwitch();
  connect();
  switchToUsbMode();
  connect();
  EXPECT_FALSE(eventually([&] { return model_->volumePresent(); }, 200));
  EXPECT_FALSE(volume_->mounted());
  model_->setVolumePresent(true);
  // Checked without waiting: setVolumePresent mounts before it returns, unlike the timed
  // appearance after a switch.
  EXPECT_TRUE(volume_->mounted());
  // Taken away again, so that the presence seen at the end can only come from the second switch.
  model_->setVolumePresent(false);
  switchToUsbMode();
  connect();
  EXPECT_TRUE(eventually([&] { return model_->volumePresent(); }));
  EXPECT_TRUE(volume_->mounted());
  expectClean();
}

// The scripted reply 1 refuses the switch. Since there is no event to wait for, the test gives a
// departure 150 ms to show and then checks that the device is still plugged and not in USB mode.
TEST_F(UpgradeTest, RefusedUsbModeStaysOnTheBus) {
  plugWithVolume(quickOptions(), "refused");
  model_->scriptReplies(67, {1});
  connect();
  EXPECT_EQ(call(67)->payload[0], 1);
  std::this_thread::sleep_for(Ms(150));
  EXPECT_TRUE(device_->plugged());
  EXPECT_FALSE(model_->state().usb_mode);
}

// The final status and error are expected in bytes 313 and 314 of the status record. The last flag
// tells whether status 3 with error 24 is seen on the way.
struct OtaCase {
  const char* name;
  OtaOutcome outcome;
  uint8_t finalStatus;
  uint8_t finalError;
  bool saw24;
};

class Installation : public UpgradeTest, public ::testing::WithParamInterface<OtaCase> {};

TEST_P(Installation, FromUsbModeToTheEnd) {
  ModelOptions o = quickOptions();
  o.otaOutcome = GetParam().outcome;
  o.otaStepMs = 40;
  // The MD5 of the very bytes written below, so the check before installing passes and the outcome
  // depends on the scripted one alone.
  o.packageMd5["software.swu"] = md5Hex(kPackage);
  plugWithVolume(o, GetParam().name);
  connect();
  switchToUsbMode();
  connect();
  // The package folder lies on the volume, so the package can be written only once the volume is
  // there.
  ASSERT_TRUE(eventually([&] { return model_->volumePresent(); }));
  putPackage(kPackage);

  // Command 31 is refused with a different code for each reason: 2 in USB mode, and 3 once the
  // installation runs, although USB mode has not ended yet.
  EXPECT_EQ(call(31, {0})->payload[0], 2) << "no meeting in USB mode";
  model_->holdTimedChanges();  // the host reads every step of the installation
  ASSERT_EQ(call(68, otaPayload("software.swu"))->payload[0], 0);
  EXPECT_EQ(status()[313], 1) << "installing";
  EXPECT_EQ(call(31, {0})->payload[0], 3) << "no meeting while installing";
  bool saw24 = false;
  // The status is read before each timed change, so no intermediate state is skipped. Status and
  // error are compared together: "busy24" passes through 3/24 and goes on to 2/0, while "failure"
  // ends at 3/7. Ten rounds bound the loop, and running out of changes fails the test.
  for (int step = 0; step < 10; ++step) {
    const std::vector<uint8_t> st = status();
    saw24 = saw24 || (st[313] == 3 && st[314] == 24);
    if (st[313] == GetParam().finalStatus && st[314] == GetParam().finalError) break;
    ASSERT_TRUE(model_->runNextTimedChange()) << "the installation stops at status " << int(st[313]);
  }
  // Nothing below steps the clock by hand, so the timed changes have to run by themselves again
  // before the test waits for the volume to go.
  model_->releaseTimedChanges();
  EXPECT_EQ(saw24, GetParam().saw24);
  const std::vector<uint8_t> st = status();
  EXPECT_EQ(st[313], GetParam().finalStatus);
  EXPECT_EQ(st[314], GetParam().finalError);
  // Byte 315 reaches 100 in every case of the table, the failed installation included; only status
  // and error tell the outcomes apart.
  EXPECT_EQ(st[315], 100);
  // The heartbeat repeats status bytes 313 and 315 at report bytes 18 and 20. Command 69 returns
  // status, error and the 100 together, followed by a zero.
  const Report hb = heartbeat();
  EXPECT_EQ(hb[18], GetParam().finalStatus);
  EXPECT_EQ(hb[20], 100);
  auto r69 = call(69);
  ASSERT_TRUE(r69);
  EXPECT_EQ(r69->payload, (std::vector<uint8_t>{GetParam().finalStatus, GetParam().finalError, 100, 0}));
  EXPECT_TRUE(eventually([&] { return !model_->volumePresent(); })) << "the device leaves USB mode";
  EXPECT_FALSE(model_->state().usb_mode);
  // The host acknowledges the end with 0 for final status 2 and with 1 for anything else; the
  // model has to record exactly one acknowledgement.
  ASSERT_TRUE(call(70, {static_cast<uint8_t>(GetParam().finalStatus == 2 ? 0 : 1)}));
  EXPECT_EQ(model_->observations().otaAcknowledgements.size(), 1u);
  expectClean();
}

INSTANTIATE_TEST_SUITE_P(Table, Installation,
                         ::testing::Values(OtaCase{"success", OtaOutcome::Success, 2, 0, false},
                                           OtaCase{"busy24", OtaOutcome::Busy24ThenSuccess, 2, 0, true},
                                           OtaCase{"failure", OtaOutcome::Failure, 3, 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty MD5 means that no checksum is configured for the package, not that an empty one is
// expected. Result 0 accepts the installation and 2 refuses it.
struct PackageCase {
  const char* name;
  bool present;
  std::string md5;
  int result;
};

class PackageCheck : public UpgradeTest, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(PackageCheck, BeforeInstalling) {
  ModelOptions o = quickOptions();
  // A minute per step keeps an accepted installation at its first status while the test reads it.
  o.otaStepMs = 60000;
  if (!GetParam().md5.empty()) o.packageMd5["software.swu"] = GetParam().md5;
  plugWithVolume(o, GetParam().name);
  ASSERT_TRUE(volume_->mount());
  if (GetParam().present) putPackage(kPackage);
  connect();
  EXPECT_EQ(call(68, otaPayload("software.swu"))->payload[0], GetParam().result);
  // An accepted request shows status 1 at once; a refused one leaves it at 0. The operation is
  // recorded in both cases.
  EXPECT_EQ(status()[313], GetParam().result == 0 ? 1 : 0);
  ASSERT_EQ(model_->observations().otaOperations.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, PackageCheck,
                         ::testing::Values(PackageCase{"matching", true, md5Hex(kPackage), 0},
                                           PackageCase{"noMd5Given", true, "", 0},
                                           PackageCase{"mismatch", true, md5Hex("other bytes"), 2},
                                           PackageCase{"missing", false, md5Hex(kPackage), 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeTest, RebootWithTheNewFirmware) {
  ModelOptions o = quickOptions();
  // No MD5 is configured in this test, so the package is accepted unchecked, as in the
  // "noMd5Given" case.
  o.firmwareAfterOta = "KOV_0.3.20.1";
  plugWithVolume(o, "reboot");
  ASSERT_TRUE(volume_->mount());
  putPackage(kPackage);
  connect();
  // Marked before the request, so a replug that follows quickly is still among the events
  // searched.
  const uint64_t mark = device_->eventMark();
  ASSERT_EQ(call(68, otaPayload("software.swu"))->payload[0], 0);
  ASSERT_TRUE(eventually([&] {
    for (const auto& e : device_->eventsSince(mark)) {
      // rfind with position 0 matches only at the start, so this is a test for the prefix
      // "replug".
      if (e.layer == Layer::Bus && e.text.rfind("replug", 0) == 0) return true;
    }
    return false;
  }));
  EXPECT_EQ(model_->state().firmware_version, "KOV_0.3.20.1");
  // The replug ended the old link. A new host then reads the version from the device information,
  // 96 bytes at offset 549, which shows that it reaches the wire and not just the model's state.
  host_.reset();
  connect();
  EXPECT_EQ(textAt(call(0)->payload, 549, 96), "KOV_0.3.20.1");
  EXPECT_EQ(model_->observations().reboots, 1);
}

// ---- the volume fixture -------------------------------------------------------------------------

struct LayoutCase {
  const char* name;
  bool blank;
  bool wholeDisk;
  bool serialFile;
  bool second;
};

class VolumeLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(VolumeLayout, SysfsAndMountinfo) {
  const LayoutCase& c = GetParam();
  UsbVolumeOptions o;
  o.root = testFolder(std::string("layout_") + c.name);
  o.serial = "KOVDISK_0042";
  o.blankInMountPoint = c.blank;
  o.wholeDisk = c.wholeDisk;
  o.serialFile = c.serialFile;
  o.secondDevice = c.second;
  UsbVolume v(o);
  EXPECT_EQ(readFile(v.mountInfoPath()).find("vfat"), std::string::npos) << "nothing mounted yet";
  ASSERT_TRUE(v.mount());
  const fs::path sys = v.sysfsRoot();
  const fs::path usb = sys / "bus/usb/devices/2-1";
  char vid[8];
  // Sysfs attributes end in a newline, so the expected text does too: four hex digits, the newline
  // and the terminator take 6 of the 8 bytes.
  std::snprintf(vid, sizeof vid, "%04x\n", KOV_USB_VENDOR_ID);
  EXPECT_EQ(readFile(usb / "idVendor"), vid);
  EXPECT_EQ(fs::exists(usb / "serial"), c.serialFile);
  if (c.serialFile) {
    EXPECT_EQ(readFile(usb / "serial"), "KOVDISK_0042\n");
  }
  // The mounted block device carries the test folder's own device number.
  struct stat st {};
  ASSERT_EQ(::stat(o.root.c_str(), &st), 0);
  // Written as "major:minor", the form used by both sysfs and mountinfo. A lookup that starts from
  // stat on the folder therefore arrives at this block device.
  const std::string dev = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  EXPECT_EQ(v.mountedDevice(), dev);
  // Resolves the links under dev/block to the real device path and throws if the entry is missing.
  // Both sides have to be resolved for the prefix comparison below.
  const fs::path block = fs::canonical(sys / "dev/block" / dev);
  EXPECT_EQ(fs::exists(block / "partition"), !c.wholeDisk);
  // The added slash makes the match end at a path component, so a device named 2-10 would not pass
  // for 2-1.
  EXPECT_EQ(block.string().rfind(fs::canonical(usb).string() + "/", 0), 0u) << "the block device sits below the USB device";
  EXPECT_EQ(readFile(block / "dev"), dev + "\n");
  const std::string mountinfo = readFile(v.mountInfoPath());
  std::string field = v.mountPoint();
  // Mountinfo separates fields by blanks and writes a blank inside a path as octal \040. Only the
  // first blank is replaced, so the expected path must contain just one.
  if (c.blank) field.replace(field.find(' '), 1, "\\040");
  // The blanks around the fields force whole matches: 8:1 is not found inside 8:12.
  EXPECT_NE(mountinfo.find(" " + dev + " / " + field + " "), std::string::npos) << mountinfo;
  EXPECT_TRUE(fs::is_directory(v.packageFolder()));
  EXPECT_EQ(fs::exists(sys / "bus/usb/devices/2-2/serial"), c.second && c.serialFile);
  if (c.second && c.serialFile) {
    EXPECT_EQ(readFile(sys / "bus/usb/devices/2-2/serial"), "KOVDISK_9999\n");
  }
  // Unmounting has to clear both views, the sysfs entry and the mountinfo line.
  v.unmount();
  EXPECT_FALSE(fs::exists(sys / "dev/block" / dev));
  EXPECT_EQ(readFile(v.mountInfoPath()).find(" " + dev + " "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, VolumeLayout,
                         ::testing::Values(LayoutCase{"plain", false, false, true, false},
                                           LayoutCase{"blank", true, false, true, false},
                                           LayoutCase{"wholeDisk", false, true, true, false},
                                           LayoutCase{"noSerial", false, false, false, false},
                                           LayoutCase{"secondDevice", false, false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
