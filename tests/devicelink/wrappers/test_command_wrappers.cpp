// The command wrappers against the command table: what each one puts on the wire (read back from
// the report link and decoded independently), the behaviour without a link session, the payload
// record layouts, and the file transfer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "pclink_codec.h"
#include "wire_tap.h"
#include "wrapper_table.h"

#include "devicelink/protocol/stdout_capture.h"

#include "modules/usbcdc/cdc_kov.h"
#include "modules/usbcdc/pc_link_cmds.h"

namespace {

using wiretap::Bytes;
using wrappers::AllWrapperRows;
using wrappers::WrapperRow;

// Mask for the two lowest flag bits. Both must be zero on a packet that asks for a reply: 0x34 &
// 0x03 is 0, while 0x35 would fail the checks below.
constexpr uint8_t kReplyBits = 0x03;

int RowCount() { return static_cast<int>(AllWrapperRows().size()); }

// The method name becomes part of the test name. GoogleTest accepts only letters, digits and
// underscores there and needs unique names, so each row's method must keep to that.
std::string RowName(int index) { return AllWrapperRows()[static_cast<size_t>(index)].method; }

using linktest::CaptureStdout;

// A controller on a fresh report link; with_link false gives one without a link session.
class ControllerFixture {
 protected:
  // The order matters: the report link is emptied first, so nothing from an earlier case can turn
  // up in this one, and the switch is set before the constructor runs. Afterwards the wire holds
  // no reports, so a test may count every report it drains as its own.
  void Open(bool with_link) {
    wiretap::ResetReportLink();
    KOV::HidMavlinkController::SetCreateLinkForTest(with_link);
    controller_ = std::make_unique<KOV::HidMavlinkController>(QStringLiteral("KOVSIM0001"));
    // The switch is static and outlives this controller. Putting it back to true keeps a case
    // without a link from changing what later controllers get.
    KOV::HidMavlinkController::SetCreateLinkForTest(true);
    // A new link session queues its reset request; take it off the wire before the case runs.
    wiretap::Drain();
  }
  // The controller is destroyed before the report link is reset, so the reset happens with no
  // controller of this fixture left on it. It also works when Open was never reached, because
  // resetting an empty pointer does nothing.
  void Close() {
    controller_.reset();
    wiretap::ResetReportLink();
  }
  // Valid only between Open and Close; outside that span it would dereference a null pointer.
  KOV::HidMavlinkController& controller() { return *controller_; }

 private:
  // Held by pointer because construction has to wait for Open, which first chooses whether there
  // is a link session.
  std::unique_ptr<KOV::HidMavlinkController> controller_;
};

// ---- every wrapper on the wire ---------------------------------------------------------------

// Parameters: row index, and whether the link was keyed (by the authentication command) first.
class WrapperOnWireTest : public ::testing::TestWithParam<std::tuple<int, bool>>, protected ControllerFixture {
 protected:
  void SetUp() override { Open(true); }
  void TearDown() override { Close(); }
};

// Sends one table row through its wrapper, drains the wire and compares the decoded command with
// the row: id, number of packets, payload, reply bits and encryption. Each row runs twice, on a
// fresh link and on one already keyed.
TEST_P(WrapperOnWireTest, SendsItsCommandIdAndPayloadBytes) {
  const WrapperRow& row = AllWrapperRows()[static_cast<size_t>(std::get<0>(GetParam()))];
  const bool keyed_before = std::get<1>(GetParam());
  if (keyed_before) {
    ASSERT_TRUE(wrappers::SendAuth(controller()));
    // Takes the authentication command off the wire, so the drain after the row's own send sees
    // that send alone. Exactly one command here also proves that the keying step went out.
    ASSERT_EQ(wiretap::Drain(wrappers::AuthLinkKey()).commands.size(), 1u);
  }

  ASSERT_TRUE(row.send(controller()));
  // The key is passed in the unkeyed run too, because the authentication row is encrypted even
  // then and could not be decoded without it.
  const wiretap::Wire wire = wiretap::Drain(wrappers::AuthLinkKey());

  // The streamed front() is evaluated only when the expectation fails, and then the list has at
  // least one entry.
  EXPECT_TRUE(wire.errors.empty()) << wire.errors.front();
  ASSERT_EQ(wire.commands.size(), 1u);
  const wiretap::Command& sent = wire.commands.front();
  EXPECT_EQ(sent.cmd, row.cmd);

  // Rounds up to whole packets of 112 payload bytes: 33 bytes give 144 / 112 = 1, 129 give 240 /
  // 112 = 2, and 1216 give 1327 / 112 = 11. An empty payload would come out as 0, so it is set to
  // 1 by hand.
  const size_t pieces = row.bytes == 0 ? 1 : (static_cast<size_t>(row.bytes) + 111) / 112;
  ASSERT_EQ(sent.packets.size(), pieces);
  if (row.bytes == 0) {
    // A command without payload travels as one packet of 112 bytes 0xFF.
    EXPECT_EQ(sent.packets.front().len, 112u);
    EXPECT_EQ(sent.payload, Bytes(112, 0xFF));
  } else {
    EXPECT_EQ(sent.payload.size(), static_cast<size_t>(row.bytes));
    EXPECT_EQ(sent.payload, row.payload);
  }

  // Two ways to be encrypted: the link was keyed and the row is marked for it, or the command is
  // the authentication itself, which is encrypted in both runs. A row not marked must stay in
  // clear even on a keyed link.
  const bool encrypted = (keyed_before && row.encrypted_once_keyed) || row.cmd == PC_LINK_CMD_AUTH_DEV;
  for (const wiretap::Packet& packet : sent.packets) {
    EXPECT_EQ(packet.flags & kReplyBits, 0) << "every wrapper asks for a reply";
    if (encrypted) {
      EXPECT_NE(packet.raw, packet.payload) << "payload travels encrypted";
    } else {
      EXPECT_EQ(packet.raw, packet.payload) << "payload travels in clear";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    CommandTable, WrapperOnWireTest, ::testing::Combine(::testing::Range(0, RowCount()), ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<int, bool>>& info) {
      // The suffix keeps the two runs of a row apart, since test names within a suite must be
      // unique.
      return RowName(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_Keyed" : "_Clear");
    });

// The table covers every command the device knows, with the device's payload size.
TEST(WrapperTableTest, CoversEveryDeviceCommandWithItsSize) {
  // Payload size by command id, filled from the table and then compared with the simulator's own
  // sizes. The check before each insertion catches a second row for the same id, which would
  // otherwise silently replace the first.
  std::map<int, int> rows_by_cmd;
  for (const WrapperRow& row : AllWrapperRows()) {
    EXPECT_EQ(rows_by_cmd.count(row.cmd), 0u) << "two rows for command " << row.cmd;
    rows_by_cmd[row.cmd] = row.bytes;
  }
  for (int cmd = 0; cmd <= 145; ++cmd) {
    const int size = kovsim::commandPayloadSize(cmd);
    // The check works both ways: an id the simulator does not know must not have a row either.
    if (size == kovsim::kUnknownCommand) {
      EXPECT_EQ(rows_by_cmd.count(cmd), 0u) << "no wrapper for command " << cmd;
      continue;
    }
    // This has to be fatal. Without a row, the lookup by operator[] below would insert a size of
    // 0, and a command without payload would then seem to match.
    ASSERT_EQ(rows_by_cmd.count(cmd), 1u) << "command " << cmd << " has no wrapper row";
    // For a command of variable size there is no fixed number to compare, so only the existence of
    // its row is checked.
    if (size != kovsim::kVariableSize) {
      EXPECT_EQ(rows_by_cmd[cmd], size) << "command " << cmd;
    }
  }
}

// ---- without a link session ----------------------------------------------------------------

class WrapperWithoutLinkTest : public ::testing::TestWithParam<int>, protected ControllerFixture {
 protected:
  void SetUp() override { Open(false); }
  void TearDown() override { Close(); }
};

TEST_P(WrapperWithoutLinkTest, ReturnsFalseAndSendsNothing) {
  const WrapperRow& row = AllWrapperRows()[static_cast<size_t>(GetParam())];
  EXPECT_FALSE(controller().getPcMavLink());
  EXPECT_FALSE(row.send(controller()));
  // Counts raw reports instead of decoded commands, so a stray report of another kind would fail
  // the test as well.
  EXPECT_EQ(wiretap::Drain().reports, 0);
}

INSTANTIATE_TEST_SUITE_P(CommandTable, WrapperWithoutLinkTest, ::testing::Range(0, RowCount()),
                         [](const ::testing::TestParamInfo<int>& info) { return RowName(info.param); });

// ---- short heartbeat request, audio device list ----------------------------------------------

struct HeartbeatCase {
  const char* name;
  bool with_link;
  bool flag;
  bool result;
  // Expected numbers of the two kinds of heartbeat request. With a link the flag picks the kind:
  // false gives 1 and 0, true gives 0 and 1. Without a link both stay 0 and the call returns
  // false.
  int ec;
  int ed;
};

// There is no SetUp here, because whether to open with a link is part of the parameter; the test
// body calls Open itself.
class ShortStatusTest : public ::testing::TestWithParam<HeartbeatCase>, protected ControllerFixture {
 protected:
  void TearDown() override { Close(); }
};

TEST_P(ShortStatusTest, QueuesOneHeartbeatRequestAndNoCommand) {
  const HeartbeatCase& c = GetParam();
  Open(c.with_link);
  EXPECT_EQ(controller().GetShortDevStatus(c.flag), c.result);
  const wiretap::Wire wire = wiretap::Drain();
  EXPECT_EQ(wire.heartbeat_requests_ec, c.ec);
  EXPECT_EQ(wire.heartbeat_requests_ed, c.ed);
  // The total must equal the sum of both kinds, which rules out any further report beside the one
  // request.
  EXPECT_EQ(wire.reports, c.ec + c.ed);
  EXPECT_TRUE(wire.commands.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortStatusTest,
                         ::testing::Values(HeartbeatCase{"RangeOne", true, false, true, 1, 0},
                                           HeartbeatCase{"RangeTwoAndAbove", true, true, true, 0, 1},
                                           HeartbeatCase{"NoLinkFalse", false, false, false, 0, 0},
                                           HeartbeatCase{"NoLinkTrue", false, true, false, 0, 0}),
                         [](const ::testing::TestParamInfo<HeartbeatCase>& info) { return info.param.name; });

class AudioDeviceListTest : public ::testing::TestWithParam<bool>, protected ControllerFixture {
 protected:
  void TearDown() override { Close(); }
};

// The result is the same with and without a link session: the call returns false and leaves the
// wire empty.
TEST_P(AudioDeviceListTest, ReturnsFalseAndSendsNothing) {
  Open(GetParam());
  EXPECT_FALSE(controller().GetAudioDeviceList());
  EXPECT_EQ(wiretap::Drain().reports, 0);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutLink, AudioDeviceListTest, ::testing::Bool());

// ---- payload record layouts --------------------------------------------------------------------

struct FieldLayout {
  // Text for the test name, followed by the measured offset and width and then the expected ones.
  // A whole record uses the same shape, with offset 0 and its total size as the width.
  const char* field;
  size_t offset;
  size_t width;
  size_t expected_offset;
  size_t expected_width;
};

// Measures one member with offsetof and sizeof, without needing an object.
// KOV_FIELD(pc_link_auth_dev_cmd_t, bind_key, 16, 64) expects bind_key to start at byte 16 and be
// 64 bytes wide.
#define KOV_FIELD(Record, member, off, width) \
  FieldLayout { #Record "." #member, offsetof(Record, member), sizeof(Record::member), off, width }
// The total size catches padding at the end, which field checks alone would miss. The date and
// time record has a 2-byte year but must be 9 bytes long; with ordinary alignment it would grow to
// 10.
#define KOV_RECORD(Record, size) \
  FieldLayout { #Record, 0, sizeof(Record), 0, size }

class RecordLayoutTest : public ::testing::TestWithParam<FieldLayout> {};

TEST_P(RecordLayoutTest, FieldSitsAtItsOffsetWithItsWidth) {
  EXPECT_EQ(GetParam().offset, GetParam().expected_offset);
  EXPECT_EQ(GetParam().width, GetParam().expected_width);
}

// The expected numbers are written out instead of computed, so a changed record fails here. In the
// bind record each field starts where the one before ends, up to vip_level at 1200 + 16 = 1216,
// the record size.
INSTANTIATE_TEST_SUITE_P(
    Payloads, RecordLayoutTest,
    ::testing::Values(
        KOV_RECORD(pc_link_auth_unbind_dev_cmd_t, 512), KOV_FIELD(pc_link_auth_unbind_dev_cmd_t, unbind_token, 0, 512),
        KOV_RECORD(pc_link_verify_dev_passwd_cmd_t, 33), KOV_FIELD(pc_link_verify_dev_passwd_cmd_t, step, 0, 1),
        KOV_FIELD(pc_link_verify_dev_passwd_cmd_t, reserved, 1, 32), KOV_RECORD(pc_link_bind_dev_cmd_t, 1216),
        KOV_FIELD(pc_link_bind_dev_cmd_t, user_id, 0, 16), KOV_FIELD(pc_link_bind_dev_cmd_t, bind_key, 16, 64),
        KOV_FIELD(pc_link_bind_dev_cmd_t, cloud_url, 80, 128), KOV_FIELD(pc_link_bind_dev_cmd_t, device_token, 208, 512),
        KOV_FIELD(pc_link_bind_dev_cmd_t, nick_name, 720, 128), KOV_FIELD(pc_link_bind_dev_cmd_t, email, 848, 128),
        KOV_FIELD(pc_link_bind_dev_cmd_t, phone, 976, 32), KOV_FIELD(pc_link_bind_dev_cmd_t, membership_url, 1008, 128),
        KOV_FIELD(pc_link_bind_dev_cmd_t, benefit_reset_time, 1136, 8),
        KOV_FIELD(pc_link_bind_dev_cmd_t, cloud_transcription_limit, 1144, 4),
        KOV_FIELD(pc_link_bind_dev_cmd_t, cloud_transcription_used, 1148, 4),
        KOV_FIELD(pc_link_bind_dev_cmd_t, llm_invoke_limit, 1152, 4),
        KOV_FIELD(pc_link_bind_dev_cmd_t, llm_invoke_used, 1156, 4),
        KOV_FIELD(pc_link_bind_dev_cmd_t, storage_limit, 1160, 16),
        KOV_FIELD(pc_link_bind_dev_cmd_t, storage_used, 1176, 16),
        KOV_FIELD(pc_link_bind_dev_cmd_t, vip_expire_time, 1192, 8), KOV_FIELD(pc_link_bind_dev_cmd_t, vip_level, 1200, 16),
        KOV_RECORD(pc_link_auth_dev_cmd_t, 80), KOV_FIELD(pc_link_auth_dev_cmd_t, user_id, 0, 16),
        KOV_FIELD(pc_link_auth_dev_cmd_t, bind_key, 16, 64), KOV_RECORD(pc_link_unbind_dev_cmd_t, 1),
        KOV_RECORD(pc_link_wifi_connect_cmd_t, 129), KOV_FIELD(pc_link_wifi_connect_cmd_t, ssid, 0, 64),
        KOV_FIELD(pc_link_wifi_connect_cmd_t, password, 64, 64), KOV_FIELD(pc_link_wifi_connect_cmd_t, encry_mode, 128, 1),
        KOV_RECORD(pc_link_wifi_disconnect_cmd_t, 65), KOV_FIELD(pc_link_wifi_disconnect_cmd_t, ssid, 0, 64),
        KOV_FIELD(pc_link_wifi_disconnect_cmd_t, forget_password, 64, 1), KOV_RECORD(pc_link_wifi_forget_cmd_t, 64),
        KOV_RECORD(pc_link_wifi_switch_cmd_t, 1), KOV_RECORD(pc_link_wifi_auto_connect_switch_cmd_t, 1),
        KOV_RECORD(pc_link_meeting_op_cmd_t, 1), KOV_RECORD(pc_link_meeting_mark_cmd_t, 1),
        KOV_RECORD(pc_link_meeting_mode_cmd_t, 1), KOV_RECORD(pc_link_meeting_get_info_cmd_t, 2),
        KOV_RECORD(pc_link_meeting_screenshot_cmd_t, 260), KOV_FIELD(pc_link_meeting_screenshot_cmd_t, time_point, 0, 4),
        KOV_FIELD(pc_link_meeting_screenshot_cmd_t, file_object_name, 4, 256),
        KOV_RECORD(pc_link_set_audio_params_cmd_t, 1), KOV_RECORD(pc_link_get_sys_language_country_list_cmd_t, 64),
        KOV_RECORD(pc_link_get_sys_country_timezone_list_cmd_t, 128), KOV_RECORD(pc_link_set_sys_udisk_mode_cmd_t, 1),
        KOV_RECORD(pc_link_set_sys_time_show_mode_cmd_t, 1), KOV_RECORD(pc_link_set_sys_time_auto_sync_cmd_t, 1),
        KOV_RECORD(pc_link_set_sys_all_date_time_setting_cmd_t, 9),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, time_show_mode, 0, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, auto_sync, 1, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, year, 2, 2),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, month, 4, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, day, 5, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, hour, 6, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, minute, 7, 1),
        KOV_FIELD(pc_link_set_sys_all_date_time_setting_cmd_t, second, 8, 1),
        KOV_RECORD(pc_link_set_sys_language_cmd_t, 64), KOV_RECORD(pc_link_set_sys_country_cmd_t, 64),
        KOV_RECORD(pc_link_set_sys_timezone_cmd_t, 64), KOV_RECORD(pc_link_set_sys_time_cmd_t, 24),
        KOV_FIELD(pc_link_set_sys_time_cmd_t, year, 0, 4), KOV_FIELD(pc_link_set_sys_time_cmd_t, month, 4, 4),
        KOV_FIELD(pc_link_set_sys_time_cmd_t, day, 8, 4), KOV_FIELD(pc_link_set_sys_time_cmd_t, hour, 12, 4),
        KOV_FIELD(pc_link_set_sys_time_cmd_t, minute, 16, 4), KOV_FIELD(pc_link_set_sys_time_cmd_t, second, 20, 4),
        KOV_RECORD(pc_link_ota_op_cmd_t, 129), KOV_FIELD(pc_link_ota_op_cmd_t, op, 0, 1),
        KOV_FIELD(pc_link_ota_op_cmd_t, package_name, 1, 128), KOV_RECORD(pc_link_ota_finish_sure_cmd_t, 1),
        KOV_RECORD(pc_link_file_trans_cmd_t, 12), KOV_FIELD(pc_link_file_trans_cmd_t, file_len, 0, 4),
        KOV_FIELD(pc_link_file_trans_cmd_t, magic, 4, 4), KOV_FIELD(pc_link_file_trans_cmd_t, reserved, 8, 4),
        KOV_RECORD(pc_link_puc_zoom_control_cmd_t, 1), KOV_RECORD(pc_link_puc_control_position_reset_cmd_t, 1),
        KOV_RECORD(pc_link_puc_control_direction_cmd_t, 1), KOV_RECORD(pc_link_puc_set_mode_cmd_t, 1),
        KOV_RECORD(pc_link_puc_set_sound_source_cmd_t, 1), KOV_RECORD(pc_link_puc_set_stable_switch_cmd_t, 1),
        KOV_RECORD(pc_link_puc_set_track_area_cmd_t, 1)),
    [](const ::testing::TestParamInfo<FieldLayout>& info) {
      std::string name = info.param.field;
      for (char& ch : name) {
        // The dot between record and member is not allowed in a GoogleTest name.
        if (ch == '.') ch = '_';
      }
      return name;
    });

// ---- file transfer -----------------------------------------------------------------------------

class SendFileToDevTest : public ::testing::Test, protected ControllerFixture {
 protected:
  void SetUp() override { Open(true); }
  void TearDown() override { Close(); }
};

// Each call breaks one rule only: a null record with a valid length, then a valid record with a
// negative length. Both must be refused before anything is queued.
TEST_F(SendFileToDevTest, RefusesAMissingRecordOrANegativeLength) {
  const pc_link_file_trans_cmd_t head{};
  EXPECT_FALSE(controller().SendFileToDev(nullptr, 0));
  EXPECT_FALSE(controller().SendFileToDev(&head, -1));
  EXPECT_EQ(wiretap::Drain().reports, 0);
}

struct TransferCase {
  const char* name;
  // Builds the input in dir and returns the path to pass ("" for a null path).
  std::function<std::string(const QString& dir)> make_path;
  bool with_link;
  // Expected return value of TransFileToKOV: 0 when the file was sent, 1 when it was refused.
  int result;
  const char* printed;  // expected in standard output
  int file_len;         // sent file bytes; -1: nothing sent
};

// Byte i is i * 7 + 3 modulo 256, so 3, 10, 17 and so on. Bytes 0 and 112 differ (3 and 19), so
// packets in the wrong order would show in the comparison. The stream closes on return, so the
// data is in the file before the transfer opens it.
std::string WriteFile(const QString& dir, const char* name, int len) {
  const std::string path = (dir + QLatin1Char('/') + QLatin1String(name)).toStdString();
  std::ofstream out(path, std::ios::binary);
  for (int i = 0; i < len; ++i) out.put(static_cast<char>(i * 7 + 3));
  return path;
}

// The payload expected for WriteFile's pattern: a 12-byte header with the length and the magic
// field, low byte first, and a zero reserved field, then the file bytes. For 300 the length is 2C
// 01 00 00 and the total is 312 bytes, which makes three packets. Both functions must use the same
// formula.
Bytes FileTransferPayload(int len) {
  Bytes b = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len >> 16),
             static_cast<uint8_t>(len >> 24), 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0};
  for (int i = 0; i < len; ++i) b.push_back(static_cast<uint8_t>(i * 7 + 3));
  return b;
}

class TransFileToKovTest : public ::testing::TestWithParam<TransferCase>, protected ControllerFixture {
 protected:
  void TearDown() override { Close(); }
};

TEST_P(TransFileToKovTest, SendsTheWholeFileOrRefuses) {
  const TransferCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = c.make_path(dir.path());
  Open(c.with_link);

  // No case expects this value, so a result that was never assigned cannot pass for a real one.
  int result = -100;
  const std::string printed =
      CaptureStdout([&] { result = controller().TransFileToKOV(path.empty() ? nullptr : path.c_str()); });

  EXPECT_EQ(result, c.result);
  // Looks for a fragment only, because the printed line may carry more text around it.
  EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
  const wiretap::Wire wire = wiretap::Drain();
  EXPECT_TRUE(wire.errors.empty());
  // A refused transfer must leave nothing on the wire, not even a header, and there is no command
  // left to inspect.
  if (c.file_len < 0) {
    EXPECT_EQ(wire.reports, 0);
    return;
  }
  ASSERT_EQ(wire.commands.size(), 1u);
  EXPECT_EQ(wire.commands.front().cmd, PC_LINK_CMD_FILE_TRANS);
  EXPECT_EQ(wire.commands.front().payload, FileTransferPayload(c.file_len));
  for (const wiretap::Packet& packet : wire.commands.front().packets) {
    EXPECT_EQ(packet.flags & kReplyBits, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransFileToKovTest,
    ::testing::Values(
        TransferCase{"EmptyFileSendsTheHeaderOnly", [](const QString& d) { return WriteFile(d, "empty.bin", 0); },
                     true, 0, "INFO: ", 0},
        TransferCase{"FileInThreePieces", [](const QString& d) { return WriteFile(d, "file.bin", 300); }, true, 0,
                     ": pc_link_snd_msg PC_LINK_CMD_FILE_TRANS success", 300},
        TransferCase{"MissingFile", [](const QString& d) { return (d + QStringLiteral("/none.bin")).toStdString(); },
                     true, 1, ": fopen error", -1},
        TransferCase{"NullPath", [](const QString&) { return std::string(); }, true, 1, "assert failed at ", -1},
        TransferCase{"Directory", [](const QString& d) { return d.toStdString(); }, true, 1, "ERROR: ", -1},
        TransferCase{"UnseekablePipe",
                     [](const QString&) {
                       // The read end of a pipe: no end position to take the length from.
                       static int fds[2] = {-1, -1};
                       // The descriptors are static and stay open after the lambda returns,
                       // because the path built from them is used only later, when the transfer
                       // opens it.
                       if (fds[0] < 0 && pipe(fds) != 0) return std::string("/nonexistent");
                       return "/proc/self/fd/" + std::to_string(fds[0]);
                     },
                     true, 1, ": fopen error", -1},
        TransferCase{"LongerThanTheLengthField",
                     [](const QString& d) {
                       // A sparse file just past what the 32-bit length field and the payload can carry.
                       const std::string path = WriteFile(d, "huge.bin", 0);
                       // 2147483636 bytes plus the 12-byte header make 2147483648, one more than a
                       // signed 32-bit integer can hold. truncate extends the file without writing
                       // data, so the case needs hardly any disk space.
                       if (truncate(path.c_str(), 2147483647L - 11) != 0) return std::string("/nonexistent");
                       return path;
                     },
                     true, 1, ": file too large", -1},
        TransferCase{"NoLinkReportsTheRefusedSend", [](const QString& d) { return WriteFile(d, "file.bin", 10); },
                     false, 1, "pc_link_snd_msg PC_LINK_CMD_FILE_TRANS failed -1", -1}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return info.param.name; });

}  // namespace

int main(int argc, char** argv) {
  // The application object is created before any test and lives until all have run, so the Qt
  // objects in the tests have one to rely on. This is why the program has its own main.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
