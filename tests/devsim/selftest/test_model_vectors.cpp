// The device model's reference vectors: the status CRC-8, the golden status with its heartbeat,
// the record layouts, the firmware generations and the language table.
#include "model_fixture.h"

#include "checksums.h"

#include <fstream>

using namespace kovsim;
using namespace modeltest;

namespace {

// 318 zero bytes with the three setting texts and the battery byte.
std::vector<uint8_t> settingsOnly(const std::string& language, const std::string& country, const std::string& zone,
                                  uint8_t battery) {
  // The language has 4 bytes from 181, the country 64 from 185 and the zone 64 from 249. Texts are
  // copied without a terminator and the zero fill ends them; a longer text would run into the next
  // field.
  std::vector<uint8_t> b(318, 0);
  std::memcpy(&b[181], language.data(), language.size());
  std::memcpy(&b[185], country.data(), country.size());
  std::memcpy(&b[249], zone.data(), zone.size());
  // The battery byte lies before the settings in the record, although the CRC takes it after them.
  b[164] = battery;
  return b;
}

// Each pair of cases differs by one battery level only, so 80 and 81 giving 0x93 and 0x94 shows
// that the battery enters the CRC.
struct CrcCase {
  const char* name;
  const char* language;
  const char* country;
  const char* zone;
  uint8_t battery;
  uint8_t crc;
};

class StatusCrc : public ::testing::TestWithParam<CrcCase> {};

// Golden status: offset -> bytes, everything else zero.
const std::vector<std::pair<size_t, std::vector<uint8_t>>> kGoldenStatus = {
    {1, {0x01}},
    {2, {0x93}},
    {3, {1}},
    {4, {1}},
    {5, {0x64, 0x00}},
    {11, {'A', 'B', 'C', '1', '2', '3', '4'}},
    {18, {'H', 'o', 'm', 'e', 'N', 'e', 't'}},
    {82, {'A', 'A', ':', 'B', 'B', ':', 'C', 'C', ':', 'D', 'D', ':', 'E', 'E', ':', 'F', 'F'}},
    {114, {'1', '9', '2', '.', '1', '6', '8', '.', '1', '.', '2', '0'}},
    {146, {3, 2, 2, 1}},
    {150, {0x40}},
    {151, {50, 60, 40}},
    {154, {0x32, 0x09}},
    {156, {0x01}},
    {157, {0x3C, 0x00, 0x00, 0x00}},
    {161, {1}},
    {164, {80}},
    {168, {0x34, 0x12}},
    {170, {0}},
    {171, {0x00, 0x78, 0x00, 0x00}},
    {175, {0x00, 0x28, 0x00, 0x00}},
    {179, {1}},
    {180, {0}},
    {181, {'E', 'N'}},
    {185, {'G', 'e', 'r', 'm', 'a', 'n', 'y'}},
    {249, {'E', 'u', 'r', 'o', 'p', 'e', '/', 'B', 'e', 'r', 'l', 'i', 'n'}},
    {317, {1}},
};

// Starts from zeros and lays the listed pieces over them, so a byte the table does not name is
// expected to be zero and is compared like the others.
std::vector<uint8_t> goldenStatusBytes() {
  std::vector<uint8_t> b(318, 0);
  for (const auto& [at, bytes] : kGoldenStatus) std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  return b;
}

// Heartbeat example 2.
const Report kGoldenHeartbeat = {
    0x03, 0xEF, 0x38, 0x28, 0x01, 0x01, 0x34, 0x12, 0x00, 0x01, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x01, 0x50, 0x00, 0x00, 0x00, 0x03, 0x02, 0x02, 0x01, 0x32, 0x3C, 0x02, 0x03, 0x00, 0x01, 0x01,
    0x01, 0x00, 0x01, 0x01, 0x00, 0x45, 0x64, 0x00, 0x41, 0x42, 0x43, 0x31, 0x32, 0x33, 0x34, 0x00,
    0x81, 0x00, 0x00, 0x78, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x93, 0x11, 0x6D, 0x00, 0x00, 0x00};

}  // namespace

// Computes the CRC twice: over a record laid out by hand, and as byte 2 of the record built from a
// device state with the same settings. A wrong offset on either side makes the two disagree.
TEST_P(StatusCrc, SettingsThenBattery) {
  const CrcCase& c = GetParam();
  const std::vector<uint8_t> b = settingsOnly(c.language, c.country, c.zone, c.battery);
  EXPECT_EQ(statusCrc(b), c.crc);
  DeviceState s = DeviceState::factory();
  s.language_code = c.language;
  s.country_name = c.country;
  s.timezone_name = c.zone;
  s.battery_level = c.battery;
  EXPECT_EQ(statusRecord(s)[2], c.crc) << "the record built from the state carries the same CRC";
}

INSTANTIATE_TEST_SUITE_P(Vectors, StatusCrc,
                         ::testing::Values(CrcCase{"berlin80", "EN", "Germany", "Europe/Berlin", 80, 0x93},
                                           CrcCase{"berlin81", "EN", "Germany", "Europe/Berlin", 81, 0x94},
                                           CrcCase{"london87", "en", "United Kingdom", "Europe/London", 87, 0x3D},
                                           CrcCase{"london88", "en", "United Kingdom", "Europe/London", 88, 0x10}),
                         [](const auto& info) { return std::string(info.param.name); });

// Pins the order of the input. The CRC of the battery byte is passed on as the start value for the
// 132 setting bytes (4 + 64 + 64 from offset 181), which gives 0xE4 where the right order gives
// 0x93.
TEST(StatusCrcOrder, BatteryFirstIsWrong) {
  const std::vector<uint8_t> b = settingsOnly("EN", "Germany", "Europe/Berlin", 80);
  const uint8_t batteryFirst = crc8Smbus(&b[181], 132, crc8Smbus(&b[164], 1));
  EXPECT_EQ(batteryFirst, 0xE4);
  EXPECT_NE(statusCrc(b), batteryFirst);
}

// A factory device has no language, country or zone, so a correctly computed CRC alone does not
// make its status valid; the default preset has the settings and passes.
TEST(StatusValidity, EmptySettingsAreInvalidWhateverTheCrc) {
  std::vector<uint8_t> b = statusRecord(DeviceState::factory());
  EXPECT_FALSE(statusSettingsPresent(b)) << "the factory preset's status fails the host's check";
  EXPECT_TRUE(statusSettingsPresent(statusRecord(DeviceState::preset("default"))));
}

TEST(GoldenPreset, StatusBytes) {
  const std::vector<uint8_t> expected = goldenStatusBytes();
  const std::vector<uint8_t> actual = statusRecord(DeviceState::golden());
  // The size is asserted first because the loop indexes both records. Comparing byte by byte names
  // the offset that differs.
  ASSERT_EQ(actual.size(), 318u);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i]) << "status byte " << i;
  // The same 0x93 as the "berlin80" case, where all other fields are zero: only the settings and
  // the battery count, not the rest of the record or the stored CRC in byte 2.
  EXPECT_EQ(statusCrc(expected), 0x93);
}

// Compares the encoded report, header included. It agrees with the golden status where they
// overlap: 0x50 at report byte 17 is status byte 164, and 0x93 at byte 58 is the CRC from status
// byte 2.
TEST(GoldenPreset, HeartbeatExampleTwo) {
  const Report actual = encodeHeartbeat(heartbeatRecord(DeviceState::golden()));
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_EQ(actual[i], kGoldenHeartbeat[i]) << "report byte " << i;
}

// Fixes each field's offset and width, with neighbouring values that differ where fields meet. The
// last field starts at 901 and has 32 bytes, which gives the size of 933.
TEST(Records, DeviceInformationLayout) {
  DeviceState s = DeviceState::bound("42", "key");
  s.dev_sn = "KOV1234512345";
  s.dev_token = "dt-1";
  s.passwd_flag = 1;
  s.delete_file = 1;
  s.dev_url = "https://127.0.0.1:9/summary-service";
  s.soc_id = "SOC_0042";
  // A negative value, to show that the field is one signed byte: -1 is stored as 0xFF at offset
  // 708.
  s.audio_model_type = -1;
  const std::vector<uint8_t> b = devInfoRecord(s, "KOVSIM0001");
  ASSERT_EQ(b.size(), 933u);
  EXPECT_EQ(textAt(b, 0, 16), "KOV1234512345");
  EXPECT_EQ(b[16], 1);
  EXPECT_EQ(b[17], 1);
  EXPECT_EQ(textAt(b, 18, 16), "42");
  EXPECT_EQ(textAt(b, 34, 512), "dt-1");
  EXPECT_EQ(b[546], 1);
  EXPECT_EQ(b[547], 1);
  EXPECT_EQ(textAt(b, 549, 96), "KOV_0.3.19.6");
  EXPECT_EQ(textAt(b, 645, 63), "1.0.0");
  EXPECT_EQ(b[708], 0xFF);
  EXPECT_EQ(textAt(b, 709, 32), "KOV_MODEL_0.2.4.1");
  EXPECT_EQ(textAt(b, 773, 128), "https://127.0.0.1:9/summary-service");
  EXPECT_EQ(textAt(b, 901, 32), "SOC_0042");
  // With no serial number in the state, the record falls back to the serial passed as the second
  // argument.
  s.dev_sn.clear();
  EXPECT_EQ(textAt(devInfoRecord(s, "KOVSIM0001"), 0, 16), "KOVSIM0001") << "the HID serial by default";
  // Exactly 16 characters, the full width of the field, so there is no room for a terminator. The
  // raw bytes are compared, and byte 16 must still hold the next field's 1.
  s.dev_sn = "KOVABCDEFGHIJKLM";
  const auto full = devInfoRecord(s, "x");
  EXPECT_EQ(std::string(full.begin(), full.begin() + 16), "KOVABCDEFGHIJKLM");
  EXPECT_EQ(full[16], 1) << "a full text has no terminator and does not run into the next field";
}

// The fields follow one another without gaps: 24 bytes of text, a 64-bit little-endian time at 24,
// one byte at 32, then texts of 64, 128 and 576 bytes, which end at 801.
TEST(Records, MeetingRecordLayout) {
  DeviceState s = DeviceState::golden();
  s.meeting = MeetingInfo{"KOVA12345", 1767225600, 0, "en_US", "m-1", "Europe/Berlin"};
  s.meet_long = 125;
  const std::vector<uint8_t> b = meetingInfoRecord(s, "KOVSIM0001");
  ASSERT_EQ(b.size(), 801u);
  EXPECT_EQ(textAt(b, 0, 24), "KOVA12345");
  EXPECT_EQ(getLe64(b, 24), 1767225600u);
  EXPECT_EQ(b[32], 0);
  EXPECT_EQ(textAt(b, 33, 64), "en_US");
  EXPECT_EQ(textAt(b, 97, 128), "m-1");
  EXPECT_EQ(textAt(b, 225, 576), "Europe/Berlin");
}

TEST(Records, OtherReplySizes) {
  const DeviceState s = DeviceState::golden();
  EXPECT_EQ(systemBaseInfoRecord(s, 0).size(), 133u);
  EXPECT_EQ(wifiBaseInfoRecord(s, 0).size(), 129u);
  EXPECT_EQ(uploadStatusRecord(s).size(), 644u);
  EXPECT_EQ(deviceTokenRecord(s).size(), 722u);
  const auto list = wifiListRecord(std::vector<ScanEntry>(70, ScanEntry{"n", 1, 2, 1}), 0, 70);
  // Two leading bytes and 64 entries of 67 bytes make 4290, however many entries are passed. Of
  // the 70 given here the last one held starts at 2 + 63 * 67 = 4223.
  ASSERT_EQ(list.size(), 4290u);
  EXPECT_EQ(list[1], 70) << "the count may exceed the 64 entries the record holds";
  EXPECT_EQ(list[2 + 63 * 67], 'n');
}

struct GenerationCase {
  const char* firmware;
  int generation;
};

class FirmwareGeneration : public ::testing::TestWithParam<GenerationCase> {};

TEST_P(FirmwareGeneration, FromTheText) { EXPECT_EQ(firmwareGeneration(GetParam().firmware), GetParam().generation); }

INSTANTIATE_TEST_SUITE_P(Table, FirmwareGeneration,
                         ::testing::Values(GenerationCase{"", 0}, GenerationCase{"KOV_0.3.15.5", 0},
                                           GenerationCase{"KOV_0.3.15.6", 1}, GenerationCase{"KOV_0.3.19.5", 1},
                                           GenerationCase{"KOV_0.3.19.6", 2}, GenerationCase{"KOV_EU_0.1.0.0", 2},
                                           GenerationCase{"EKOV_1.0.0.1", 2}, GenerationCase{"EKOV_1.2.6.6", 2},
                                           GenerationCase{"KOV_0.3.15.6 ", 0}, GenerationCase{"ABC", 0},
                                           GenerationCase{"KOV_1.2.8.6", 2}));

// Codes and names have to agree in the same order, so a change to one table needs the same change
// in the other. An unknown name yields no code, while a file that cannot be loaded throws instead
// of giving an empty table.
TEST(Languages, BuiltInTableMatchesTheHostsTableFile) {
  const LanguageTable file = LanguageTable::load(KOVSIM_LANGUAGE_TABLE);
  const LanguageTable builtIn = LanguageTable::builtIn();
  ASSERT_EQ(file.entries().size(), builtIn.entries().size());
  for (size_t i = 0; i < file.entries().size(); ++i) {
    EXPECT_EQ(file.entries()[i].code, builtIn.entries()[i].code);
    EXPECT_EQ(file.entries()[i].name, builtIn.entries()[i].name);
  }
  EXPECT_EQ(builtIn.codeForName("Deutsch"), std::optional<std::string>("DE"));
  EXPECT_FALSE(builtIn.codeForName("Klingon"));
  EXPECT_THROW(LanguageTable::load("/nonexistent/language_tab.json"), std::runtime_error);
}

// Through the link: the golden device answers 64 and 0xEC with the same bytes.
using GoldenWire = ModelTest;

TEST_F(GoldenWire, StatusReplyAndHeartbeat) {
  plugModel(DeviceState::golden());
  // Passing false leaves the authentication to the next line, which uses the user and key of the
  // golden device.
  connect(false);
  ASSERT_TRUE(authenticateBound("42", "0123456789abcdefXYZ"));
  EXPECT_EQ(status(), goldenStatusBytes());
  EXPECT_EQ(heartbeat(), kGoldenHeartbeat);
  expectClean();
}
