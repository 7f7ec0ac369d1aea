// Reply records: field offsets against hand-built byte arrays, bounded zero-filled copies,
// width-limited texts, and the full-status check with its CRC-8.
#include <QTest>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/kov_device/kov_device_records.h"

namespace {

// CRC-8/SMBUS by lookup table, independent of the routine under test.
uint8_t reference_crc8(const std::vector<uint8_t>& bytes) {
  // The table is built once, on the first call, by a lambda that is invoked on the spot; later
  // calls reuse it.
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
      uint8_t c = static_cast<uint8_t>(i);
      // The highest bit leaves first, and the polynomial 0x07 is folded in whenever that bit was
      // 1. For i = 1, seven shifts reach 0x80 and the eighth gives 0x107, which the cast cuts to
      // 0x07.
      for (int b = 0; b < 8; ++b) c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
      t[static_cast<std::size_t>(i)] = c;
    }
    return t;
  }();
  // The register starts at 0 and gets no final XOR. Empty input therefore returns 0, and leading
  // zero bytes leave the register at 0 because table[0] is 0.
  uint8_t crc = 0;
  for (uint8_t b : bytes) crc = table[crc ^ b];
  return crc;
}

// The status checksum as the device computes it: bytes 181..312, then byte 164.
uint8_t reference_status_crc(const QByteArray& status) {
  // 132 settings bytes plus the battery byte make 133 inputs. A CRC depends on the position of
  // each byte, so the battery must stay last. The array needs at least 313 bytes for the indexing
  // to be valid.
  std::vector<uint8_t> bytes;
  for (int i = 181; i <= 312; ++i) bytes.push_back(static_cast<uint8_t>(status[i]));
  bytes.push_back(static_cast<uint8_t>(status[164]));
  return reference_crc8(bytes);
}

// Removes and inserts the same number of bytes, so the array keeps its size and later offsets do
// not move, provided that value ends inside the array. A plain literal converted to QByteArray
// stops at its first NUL, so values with zero bytes need an explicit length.
void put(QByteArray& bytes, int offset, const QByteArray& value) { bytes.replace(offset, value.size(), value); }

// Passes the array's own size as the payload length. Tests that need the two lengths to differ
// call pc_link_copy_reply directly.
template <typename T>
T decode(const QByteArray& bytes) {
  return pc_link_copy_reply<T>(bytes, static_cast<int>(bytes.size()));
}

// Integer fields: `bits` bits at bit `shift` of the little-endian value starting at `offset`.
struct IntRow {
  const char* name;
  // Length of the byte array built for the row; it must reach past the last byte of the field.
  int record_size;
  int offset;
  // Counted from the lowest bit of the byte at offset, and may exceed 7: audio_uac_input has
  // offset 154 and shift 8, which is bit 0 of byte 155.
  int shift;
  // The sum of shift and bits must stay within 64, the size of the word that put_bits works in.
  int bits;
  // Decodes the whole record and widens one field to int64_t, so fields of different types and
  // records fit in one table.
  std::function<int64_t(const QByteArray&)> read;
  // Takes effect for 8-bit fields only, where integerFields then expects 0xFF to read as -1.
  bool is_signed = false;
};

// These are macros because expr is a member or accessor name that gets pasted behind the decoded
// record, which a function argument could not do. The lambdas capture nothing and decode afresh on
// each call.
#define STATUS_GET(expr) [](const QByteArray& b) { return static_cast<int64_t>(decode<pc_link_dev_status_ack_t>(b).expr); }
#define REC_GET(type, expr) [](const QByteArray& b) { return static_cast<int64_t>(decode<type>(b).expr); }

const std::vector<IntRow>& int_rows() {
  // Offsets are written as numbers and not taken from the structs, so a member that moves makes
  // its row fail. Entry n of the Wi-Fi list starts at 2 + n * 67, after the result and count
  // bytes; inside it the ssid takes 64 bytes, then come rssi at 64, security at 65 and pwd_record
  // at 66. For entry 63 the security byte is at 2 + 4221 + 65 = 4288, the last but one of 4290.
  static const std::vector<IntRow> rows = {
      {"status dev_bind_status", 318, 1, 0, 1, STATUS_GET(dev_bind_status())},
      {"status dev_passwd_status", 318, 1, 2, 1, STATUS_GET(dev_passwd_status())},
      {"status crc8", 318, 2, 0, 8, STATUS_GET(crc8)},
      {"status puc_status", 318, 3, 0, 2, STATUS_GET(puc_status())},
      {"status puc_mode", 318, 4, 0, 8, STATUS_GET(puc_mode)},
      {"status puc_zoom_val", 318, 5, 0, 16, STATUS_GET(puc_zoom_val())},
      {"status wifi_dev_rssi", 318, 146, 0, 8, STATUS_GET(wifi_dev_rssi)},
      {"status wifi_dev_encry_mode", 318, 147, 0, 8, STATUS_GET(wifi_dev_encry_mode)},
      {"status wifi_dev_status", 318, 148, 0, 8, STATUS_GET(wifi_dev_status)},
      {"status wifi_dev_switch", 318, 149, 0, 8, STATUS_GET(wifi_dev_switch)},
      {"status speaker mute", 318, 150, 6, 1, STATUS_GET(audio_source_speaker_mute())},
      {"status mic mute", 318, 150, 7, 1, STATUS_GET(audio_source_mic_mute())},
      {"status audio_speaker_volume", 318, 151, 0, 8, STATUS_GET(audio_speaker_volume)},
      {"status audio_mic_volume", 318, 152, 0, 8, STATUS_GET(audio_mic_volume)},
      {"status audio_voice_db", 318, 153, 0, 8, STATUS_GET(audio_voice_db)},
      {"status audio_eq_mode", 318, 154, 0, 4, STATUS_GET(audio_eq_mode())},
      {"status audio_mic_mode", 318, 154, 4, 4, STATUS_GET(audio_mic_mode())},
      {"status audio_uac_input", 318, 154, 8, 1, STATUS_GET(audio_uac_input())},
      {"status audio_reserved", 318, 154, 11, 5, STATUS_GET(audio_reserved())},
      {"status meet_status", 318, 156, 0, 3, STATUS_GET(meet_status())},
      {"status meet_mode", 318, 156, 5, 2, STATUS_GET(meet_mode())},
      {"status meet_long", 318, 157, 0, 32, STATUS_GET(meet_long())},
      {"status meet_switch", 318, 161, 0, 1, STATUS_GET(meet_switch())},
      {"status meet_type", 318, 162, 0, 8, STATUS_GET(meet_type)},
      {"status battery_level", 318, 164, 0, 8, STATUS_GET(battery_level)},
      {"status upload_meeting_id", 318, 168, 0, 16, STATUS_GET(upload_meeting_id())},
      {"status upload_meeting_status", 318, 170, 0, 8, STATUS_GET(upload_meeting_status)},
      {"status storage_total_space", 318, 171, 0, 32, STATUS_GET(storage_total_space())},
      {"status storage_used_space", 318, 175, 0, 32, STATUS_GET(storage_used_space())},
      {"status time_NTP_sync_flag", 318, 179, 0, 8, STATUS_GET(time_NTP_sync_flag)},
      {"status time_show_mode_flag", 318, 180, 0, 8, STATUS_GET(time_show_mode_flag)},
      {"status ota_upgrade_status", 318, 313, 0, 8, STATUS_GET(ota_upgrade_status)},
      {"status ota_error_code", 318, 314, 0, 8, STATUS_GET(ota_error_code)},
      {"status ota_upgrade_percent", 318, 315, 0, 8, STATUS_GET(ota_upgrade_percent)},
      {"status now_wifi_set_ui", 318, 316, 0, 8, STATUS_GET(now_wifi_set_ui)},
      {"status user_improv_plan", 318, 317, 0, 8, STATUS_GET(user_improv_plan)},
      {"info bind_flag", 933, 16, 0, 8, REC_GET(pc_link_dev_info_ack_t, bind_flag)},
      {"info delete_file", 933, 17, 0, 8, REC_GET(pc_link_dev_info_ack_t, delete_file)},
      {"info passwd_flag", 933, 546, 0, 8, REC_GET(pc_link_dev_info_ack_t, passwd_flag)},
      {"info init_flag", 933, 547, 0, 8, REC_GET(pc_link_dev_info_ack_t, init_flag)},
      {"info audio_model_type", 933, 708, 0, 8, REC_GET(pc_link_dev_info_ack_t, audio_model_type), true},
      {"sys base result", 133, 132, 0, 8, REC_GET(pc_link_sys_base_info_ack_t, result)},
      {"wifi base result", 129, 128, 0, 8, REC_GET(pc_link_wifi_base_info_ack_t, result)},
      {"wifi list result", 4290, 0, 0, 8, REC_GET(pc_link_wifi_list_ack_t, result)},
      {"wifi list count", 4290, 1, 0, 8, REC_GET(pc_link_wifi_list_ack_t, count)},
      {"wifi entry 0 rssi", 4290, 2 + 64, 0, 8, REC_GET(pc_link_wifi_list_ack_t, entries[0].rssi)},
      {"wifi entry 63 security", 4290, 2 + 63 * 67 + 65, 0, 8, REC_GET(pc_link_wifi_list_ack_t, entries[63].security)},
      {"wifi entry 5 pwd_record", 4290, 2 + 5 * 67 + 66, 0, 8, REC_GET(pc_link_wifi_list_ack_t, entries[5].pwd_record)},
      {"auth result", 85, 0, 0, 8, REC_GET(pc_link_auth_dev_ack_t, result)},
      {"auth session token", 85, 1, 0, 32, REC_GET(pc_link_auth_dev_ack_t, session_token())},
      {"bind flag result", 17, 0, 0, 8, REC_GET(pc_link_check_dev_bind_flag_ack_t, result), true},
      {"bind flag key byte 16", 17, 16, 0, 8, REC_GET(pc_link_check_dev_bind_flag_ack_t, link_key[15])},
      {"wifi disconnect result", 65, 64, 0, 8, REC_GET(pc_link_wifi_disconnect_ack_t, result)},
      {"ota status byte 3", 4, 3, 0, 8, REC_GET(pc_link_ota_status_ack_t, data[3])},
  };
  return rows;
}

// Text fields: `width` bytes at `offset`.
struct TextRow {
  const char* name;
  int record_size;
  int offset;
  // Full storage size of the field, with no byte set aside for a terminator.
  int width;
  std::function<std::string(const QByteArray&)> read;
};

// The decoded record is a temporary that ends with the return statement, so the text must leave
// the lambda as an owning std::string.
#define TEXT_GET(type, field) [](const QByteArray& b) { return pc_link_text(decode<type>(b).field); }

const std::vector<TextRow>& text_rows() {
  // Neighbouring fields often touch: dev_token covers bytes 34 to 545 and passwd_flag sits at 546.
  // An offset or width that is off by one therefore changes the letters that textFields reads
  // back.
  static const std::vector<TextRow> rows = {
      {"info dev_sn", 933, 0, 16, TEXT_GET(pc_link_dev_info_ack_t, dev_sn)},
      {"info bind_user_id", 933, 18, 16, TEXT_GET(pc_link_dev_info_ack_t, bind_user_id)},
      {"info dev_token", 933, 34, 512, TEXT_GET(pc_link_dev_info_ack_t, dev_token)},
      {"info firmware_version", 933, 549, 96, TEXT_GET(pc_link_dev_info_ack_t, firmware_version)},
      {"info min_client_version", 933, 645, 63, TEXT_GET(pc_link_dev_info_ack_t, min_client_version)},
      {"info model_version", 933, 709, 32, TEXT_GET(pc_link_dev_info_ack_t, model_version)},
      {"info device_model", 933, 741, 32, TEXT_GET(pc_link_dev_info_ack_t, device_model)},
      {"info dev_url", 933, 773, 128, TEXT_GET(pc_link_dev_info_ack_t, dev_url)},
      {"info soc_id", 933, 901, 32, TEXT_GET(pc_link_dev_info_ack_t, soc_id)},
      {"status puc_dev_uuid", 318, 11, 7, TEXT_GET(pc_link_dev_status_ack_t, puc_dev_uuid)},
      {"status wifi_ssid", 318, 18, 64, TEXT_GET(pc_link_dev_status_ack_t, wifi_ssid)},
      {"status wifi_mac", 318, 82, 32, TEXT_GET(pc_link_dev_status_ack_t, wifi_mac)},
      {"status wifi_ip", 318, 114, 32, TEXT_GET(pc_link_dev_status_ack_t, wifi_ip)},
      {"status language_code", 318, 181, 4, TEXT_GET(pc_link_dev_status_ack_t, language_code)},
      {"status country_name", 318, 185, 64, TEXT_GET(pc_link_dev_status_ack_t, country_name)},
      {"status timezone_name", 318, 249, 64, TEXT_GET(pc_link_dev_status_ack_t, timezone_name)},
      {"sys base language_code", 133, 0, 4, TEXT_GET(pc_link_sys_base_info_ack_t, language_code)},
      {"sys base country_name", 133, 4, 64, TEXT_GET(pc_link_sys_base_info_ack_t, country_name)},
      {"sys base timezone_name", 133, 68, 64, TEXT_GET(pc_link_sys_base_info_ack_t, timezone_name)},
      {"wifi base ssid", 129, 0, 64, TEXT_GET(pc_link_wifi_base_info_ack_t, wifi_ssid)},
      {"wifi base mac", 129, 64, 32, TEXT_GET(pc_link_wifi_base_info_ack_t, wifi_mac)},
      {"wifi base ip", 129, 96, 32, TEXT_GET(pc_link_wifi_base_info_ack_t, wifi_ip)},
      {"wifi entry 0 ssid", 4290, 2, 64, TEXT_GET(pc_link_wifi_list_ack_t, entries[0].ssid)},
      {"wifi entry 1 ssid", 4290, 2 + 67, 64, TEXT_GET(pc_link_wifi_list_ack_t, entries[1].ssid)},
      {"upload url", 644, 2, 642, TEXT_GET(pc_link_record_upload_status_ack_t, upload_url)},
      {"device token", 722, 210, 512, TEXT_GET(pc_link_get_dev_token_ack_t, dev_token)},
  };
  return rows;
}

// Writes the low `bits` bits of value at bit `shift` of the little-endian field at `offset`.
void put_bits(QByteArray& bytes, int offset, int shift, int bits, uint64_t value) {
  // Number of bytes the field touches, rounded up: shift 11 with 5 bits gives 23 / 8 = 2, shift 6
  // with 1 bit gives 14 / 8 = 1.
  const int span = (shift + bits + 7) / 8;
  uint64_t word = 0;
  // The inner cast to uint8_t matters where char is signed: 0xFF would otherwise widen to all ones
  // and overwrite the higher bytes of the word.
  for (int i = 0; i < span; ++i) word |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
  // Shifting a 64-bit value by 64 is undefined, so the full width is a separate case. For shift 5
  // and 2 bits the mask is 3 << 5 = 0x60.
  const uint64_t mask = ((bits == 64 ? ~0ULL : (1ULL << bits) - 1)) << shift;
  // Bits of value above the field are dropped here, which statusSetters relies on. Writing
  // 0xA5A5A5A5 to 4 bits at shift 4 over a byte of 0xFF keeps the low nibble and gives 0x5F.
  word = (word & ~mask) | ((value << shift) & mask);
  for (int i = 0; i < span; ++i) bytes[offset + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
}

QByteArray filled(int size, char fill) { return QByteArray(size, fill); }

// Sets just the bytes that enter the checksum and leaves the rest zero. The crc8 byte at offset 2
// stays 0 too, so a caller that wants an accepted status must fill it in afterwards.
QByteArray settings_status(const QByteArray& language, const QByteArray& country, const QByteArray& zone,
                           uint8_t battery) {
  QByteArray s = filled(318, 0);
  put(s, 181, language);
  put(s, 185, country);
  put(s, 249, zone);
  s[164] = static_cast<char>(battery);
  return s;
}

}  // namespace

// QTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot of the same name without the suffix. The class has no data members, so every test
// builds its own bytes and none depends on another having run.
class RecordsTest : public QObject {
  Q_OBJECT
 private slots:
  void integerFields_data() {
    QTest::addColumn<int>("row");
    // Only the index goes through the QTest column, because a column type must be known to the Qt
    // meta-type system and IntRow is not declared to it.
    for (int i = 0; i < static_cast<int>(int_rows().size()); ++i) QTest::newRow(int_rows()[i].name) << i;
  }
  // Each field reads its own bits whatever its neighbours hold.
  void integerFields() {
    QFETCH(int, row);
    const IntRow& r = int_rows()[static_cast<std::size_t>(row)];
    // Largest value the field can hold, with the 64-bit case kept apart for the same reason as in
    // put_bits.
    const uint64_t all = r.bits == 64 ? ~0ULL : (1ULL << r.bits) - 1;
    // Each byte of the pattern differs, so a swapped byte order shows up: a 16-bit field gets
    // 0x2211 and a 32-bit field gets 0x44332211. An 8-bit field gets 0x11.
    const uint64_t pattern = 0x8877665544332211ULL & all;
    // Both backgrounds are needed. Over 0xFF, a value of 0 reveals neighbouring bits that leak
    // into the result; over 0x00, a value of all ones reveals bits of the field that are not read.
    for (char background : {'\x00', '\xFF'}) {
      for (uint64_t value : {uint64_t{0}, pattern, all, uint64_t{1}}) {
        QByteArray bytes = filled(r.record_size, background);
        put_bits(bytes, r.offset, r.shift, r.bits, value);
        int64_t expected = static_cast<int64_t>(value);
        // The value is reinterpreted as the record's signed byte, so 0xFF is expected as -1 while
        // 0x11 stays 17.
        if (r.is_signed && r.bits == 8) expected = static_cast<int8_t>(value);
        QCOMPARE(r.read(bytes), expected);
      }
    }
  }

  void textFields_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < static_cast<int>(text_rows().size()); ++i) QTest::newRow(text_rows()[i].name) << i;
  }
  // A field read stops at its NUL or at its width, never in the next field.
  void textFields() {
    QFETCH(int, row);
    const TextRow& r = text_rows()[static_cast<std::size_t>(row)];
    // The surroundings are lowercase and the field is uppercase, so a read that runs past the
    // field picks up a visible z and not a NUL that would end it by luck.
    QByteArray bytes = filled(r.record_size, 'z');
    std::string full;
    for (int i = 0; i < r.width; ++i) full.push_back(static_cast<char>('A' + i % 26));
    // The text fills the whole width and has no terminator, so the read can end only at the
    // field's width.
    put(bytes, r.offset, QByteArray::fromStdString(full));
    QCOMPARE(r.read(bytes), full);

    // The smallest width in the table is 4, so index 2 lies inside every field.
    bytes[r.offset + 2] = '\0';  // terminated early, bytes after the NUL ignored
    QCOMPARE(r.read(bytes), full.substr(0, 2));

    // An immediate NUL must give an empty string even though the bytes behind it are not zero.
    bytes = filled(r.record_size, 'z');
    bytes[r.offset] = '\0';
    QCOMPARE(r.read(bytes), std::string());
  }

  // Seven characters fill puc_dev_uuid completely, bytes 11 to 17, and leave no place for a NUL.
  void unterminatedCameraName() {
    QByteArray bytes = filled(318, 0);
    put(bytes, 11, "ABC1234");
    // Without this byte the zero background would act as a terminator and hide a read past the
    // field.
    bytes[18] = 'H';  // first byte of the next field
    const auto status = decode<pc_link_dev_status_ack_t>(bytes);
    QCOMPARE(pc_link_text(status.puc_dev_uuid), std::string("ABC1234"));
    QCOMPARE(pc_link_qtext(status.puc_dev_uuid), QStringLiteral("ABC1234"));
    // This form is for callers that need a C string: the seven bytes plus one added NUL give the
    // size of 8 checked below.
    const auto terminated = pc_link_terminated_text(status.puc_dev_uuid);
    QCOMPARE(terminated.size(), std::size_t{8});
    QCOMPARE(std::string(terminated.data()), std::string("ABC1234"));
  }

  // The last letter takes two bytes in UTF-8, so 14 stored bytes must become 13 characters.
  // Treating each byte as one character would give 14.
  void utf8Text() {
    pc_link_sys_base_info_ack_t info{};
    pc_link_set_text(info.country_name, "Deutschland \xC3\xB6");
    QCOMPARE(pc_link_qtext(info.country_name), QStringLiteral(u"Deutschland ö"));
  }

  void setTextFillsAndCuts_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("expected");
    // The explicit length keeps the two trailing zeros; without it the expected array would be two
    // bytes long.
    QTest::newRow("short") << QByteArray("EN") << QByteArray("EN\0\0", 4);
    QTest::newRow("exact width, no terminator") << QByteArray("ABCD") << QByteArray("ABCD");
    QTest::newRow("longer, cut") << QByteArray("ABCDEF") << QByteArray("ABCD");
    QTest::newRow("empty") << QByteArray() << QByteArray(4, '\0');
  }
  void setTextFillsAndCuts() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, expected);
    pc_link_dev_status_ack_t status;
    // A non-zero fill shows whether the setter clears the rest of the field. With zeroed memory,
    // the short and empty rows would pass even if it wrote no padding.
    std::memset(&status, 0x55, sizeof status);
    pc_link_set_text(status.language_code, text.toStdString());
    QCOMPARE(QByteArray(status.language_code, 4), expected);
    // country_name starts at byte 185, directly behind the four language bytes, so a terminator
    // written after a text of exact width would land here.
    QCOMPARE(status.country_name[0], '\x55');  // the next field is untouched
  }

  // Setters change only their own bits (the heartbeat merge writes single fields).
  void statusSetters_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("shift");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("setter");
    QTest::newRow("dev_bind_status") << 1 << 0 << 1 << 0;
    QTest::newRow("dev_passwd_status") << 1 << 2 << 1 << 1;
    QTest::newRow("puc_status") << 3 << 0 << 2 << 2;
    QTest::newRow("speaker mute") << 150 << 6 << 1 << 3;
    QTest::newRow("mic mute") << 150 << 7 << 1 << 4;
    QTest::newRow("audio_eq_mode") << 154 << 0 << 4 << 5;
    QTest::newRow("audio_mic_mode") << 154 << 4 << 4 << 6;
    QTest::newRow("audio_uac_input") << 154 << 8 << 1 << 7;
    QTest::newRow("audio_reserved") << 154 << 11 << 5 << 8;
    QTest::newRow("meet_status") << 156 << 0 << 3 << 9;
    QTest::newRow("meet_mode") << 156 << 5 << 2 << 10;
    QTest::newRow("meet_switch") << 161 << 0 << 1 << 11;
    QTest::newRow("puc_zoom_val") << 5 << 0 << 16 << 12;
    QTest::newRow("meet_long") << 157 << 0 << 32 << 13;
    QTest::newRow("upload_meeting_id") << 168 << 0 << 16 << 14;
    QTest::newRow("storage_total_space") << 171 << 0 << 32 << 15;
    QTest::newRow("storage_used_space") << 175 << 0 << 32 << 16;
  }
  void statusSetters() {
    QFETCH(int, offset);
    QFETCH(int, shift);
    QFETCH(int, bits);
    QFETCH(int, setter);
    using Set = std::function<void(pc_link_dev_status_ack_t&, uint32_t)>;
    // Every setter is wrapped to take a uint32_t so that one loop can drive them all. The 16-bit
    // setters need the explicit cast, which turns 0xA5A5A5A5 into 0xA5A5, the same low bits that
    // put_bits keeps.
    const Set setters[] = {
        [](auto& s, uint32_t v) { s.set_dev_bind_status(v); },
        [](auto& s, uint32_t v) { s.set_dev_passwd_status(v); },
        [](auto& s, uint32_t v) { s.set_puc_status(v); },
        [](auto& s, uint32_t v) { s.set_audio_source_speaker_mute(v); },
        [](auto& s, uint32_t v) { s.set_audio_source_mic_mute(v); },
        [](auto& s, uint32_t v) { s.set_audio_eq_mode(v); },
        [](auto& s, uint32_t v) { s.set_audio_mic_mode(v); },
        [](auto& s, uint32_t v) { s.set_audio_uac_input(v); },
        [](auto& s, uint32_t v) { s.set_audio_reserved(v); },
        [](auto& s, uint32_t v) { s.set_meet_status(v); },
        [](auto& s, uint32_t v) { s.set_meet_mode(v); },
        [](auto& s, uint32_t v) { s.set_meet_switch(v); },
        [](auto& s, uint32_t v) { s.set_puc_zoom_val(static_cast<uint16_t>(v)); },
        [](auto& s, uint32_t v) { s.set_meet_long(v); },
        [](auto& s, uint32_t v) { s.set_upload_meeting_id(static_cast<uint16_t>(v)); },
        [](auto& s, uint32_t v) { s.set_storage_total_space(v); },
        [](auto& s, uint32_t v) { s.set_storage_used_space(v); },
    };
    // Over 0xFF a setter fails if it does not clear the old bits of its field or if it clears its
    // neighbours; over 0x00 it fails if it sets bits outside the field.
    for (char background : {'\x00', '\xFF'}) {
      // Three of the values are wider than the fields of a few bits. For the 2-bit puc_status,
      // 0xA5A5A5A5 must store 1 and 0x12345678 must store 0.
      for (uint32_t value : {0u, 0xA5A5A5A5u, 0xFFFFFFFFu, 0x12345678u}) {
        QByteArray bytes = filled(318, background);
        auto status = decode<pc_link_dev_status_ack_t>(bytes);
        setters[setter](status, value);
        put_bits(bytes, offset, shift, bits, value);  // only the field's bits of the value land
        // The whole record is compared and not just the field, so a stray write anywhere in the
        // 318 bytes is caught.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&status), 318), bytes);
      }
    }
  }

  // The copied column is the smallest of the buffer size, the stated length and 318, with a
  // negative length counting as 0. For a buffer of 100 and a length of 4000 that is 100.
  void copyBounds_data() {
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<int>("pyloadLen");
    QTest::addColumn<int>("copied");
    QTest::newRow("empty") << 0 << 0 << 0;
    QTest::newRow("short payload zero-filled") << 100 << 100 << 100;
    QTest::newRow("exact") << 318 << 318 << 318;
    QTest::newRow("long payload cut") << 400 << 400 << 318;
    QTest::newRow("length below buffer") << 400 << 100 << 100;
    QTest::newRow("length above buffer not trusted") << 100 << 4000 << 100;
    QTest::newRow("negative length") << 318 << -5 << 0;
    QTest::newRow("zero length") << 318 << 0 << 0;
  }
  void copyBounds() {
    QFETCH(int, bufferSize);
    QFETCH(int, pyloadLen);
    QFETCH(int, copied);
    const QByteArray pyload = filled(bufferSize, '\xAB');
    const auto status = pc_link_copy_reply<pc_link_dev_status_ack_t>(pyload, pyloadLen);
    const QByteArray bytes(reinterpret_cast<const char*>(&status), 318);
    // The fill 0xAB is non-zero, so copied bytes can be told apart from the zero fill checked on
    // the next line.
    QCOMPARE(bytes.left(copied), filled(copied, '\xAB'));
    QCOMPARE(bytes.mid(copied), filled(318 - copied, '\0'));

    // The record is left uninitialised because only the returned byte count is checked here.
    pc_link_dev_status_ack_t raw;
    QCOMPARE(pc_link_copy_reply_bytes(&raw, sizeof raw, pyload.constData(), static_cast<std::size_t>(pyload.size()),
                                      pyloadLen),
             static_cast<std::size_t>(copied));
  }

  void nullBufferCopiesNothing() {
    // The stated length of 933 does not help when there is no buffer: the record comes back all
    // zero.
    const auto info = pc_link_copy_reply<pc_link_dev_info_ack_t>(QByteArray(), 933);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(&info), 933), filled(933, '\0'));
    // Starts at 7 so that the final check proves the destination is cleared even though the source
    // pointer is null and nothing is copied.
    pc_link_result_ack_t r{7};
    QCOMPARE(pc_link_copy_reply_bytes(&r, 1, nullptr, 10, 10), std::size_t{0});
    QCOMPARE(r.result, uint8_t{0});
  }

  // An empty payload and a first byte of 0 both read as 0, so a caller cannot tell them apart by
  // the result. A stated length of 0 wins over bytes that are present.
  void oneByteResults_data() {
    QTest::addColumn<QByteArray>("pyload");
    QTest::addColumn<int>("pyloadLen");
    QTest::addColumn<int>("result");
    QTest::newRow("empty payload") << QByteArray() << 0 << 0;
    QTest::newRow("length 0 with bytes") << QByteArray("\x05", 1) << 0 << 0;
    QTest::newRow("first byte") << QByteArray("\x05\x09", 2) << 2 << 5;
    // This result is unsigned and reads as 255, unlike the bind flag reply, where the same byte
    // means -1.
    QTest::newRow("0xFF") << QByteArray("\xFF", 1) << 1 << 255;
  }
  void oneByteResults() {
    QFETCH(QByteArray, pyload);
    QFETCH(int, pyloadLen);
    QFETCH(int, result);
    QCOMPARE(static_cast<int>(pc_link_reply_result(pyload, pyloadLen)), result);
  }

  void bindFlagResultIsSigned() {
    // One byte is enough for the result; the link_key bytes behind it are zero-filled.
    const auto ack = pc_link_copy_reply<pc_link_check_dev_bind_flag_ack_t>(QByteArray("\xFF", 1), 1);
    QCOMPARE(static_cast<int>(ack.result), -1);
  }

  // The record has room for 64 entries but its count is a full byte and can say up to 255. Loops
  // over entries need valid_count() as their limit, since the raw count could lead past the array.
  void wifiListCountClamped_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("valid");
    QTest::newRow("0") << 0 << 0;
    QTest::newRow("5") << 5 << 5;
    QTest::newRow("64") << 64 << 64;
    QTest::newRow("65") << 65 << 64;
    QTest::newRow("255") << 255 << 64;
  }
  void wifiListCountClamped() {
    QFETCH(int, count);
    QFETCH(int, valid);
    QByteArray bytes = filled(4290, 0);
    bytes[1] = static_cast<char>(count);
    QCOMPARE(decode<pc_link_wifi_list_ack_t>(bytes).valid_count(), valid);
  }

  void crc8CheckValue() {
    const char* check = "123456789";
    // 0xF4 is the standard check value of CRC-8/SMBUS for these nine digits. It pins the
    // polynomial, the start value 0 and the bit order together.
    QCOMPARE(crc8_calc(reinterpret_cast<const uint8_t*>(check), 9), uint8_t{0xF4});
    // A null pointer with a non-zero length, and a length of zero, both return the start value 0.
    QCOMPARE(crc8_calc(nullptr, 9), uint8_t{0});
    QCOMPARE(crc8_calc(reinterpret_cast<const uint8_t*>(check), 0), uint8_t{0});
  }

  // Known vectors (battery byte last; computing it first would give the second value).
  void statusCrcVectors_data() {
    QTest::addColumn<QByteArray>("language");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("crc");
    QTest::addColumn<int>("batteryFirstCrc");
    QTest::newRow("EN Germany 80") << QByteArray("EN") << QByteArray("Germany") << QByteArray("Europe/Berlin") << 80
                                   << 0x93 << 0xE4;
    QTest::newRow("EN Germany 81") << QByteArray("EN") << QByteArray("Germany") << QByteArray("Europe/Berlin") << 81
                                   << 0x94 << 0xCD;
    QTest::newRow("en UK 87") << QByteArray("en") << QByteArray("United Kingdom") << QByteArray("Europe/London") << 87
                              << 0x3D << 0xDC;
    QTest::newRow("en UK 88") << QByteArray("en") << QByteArray("United Kingdom") << QByteArray("Europe/London") << 88
                              << 0x10 << 0x4C;
  }
  void statusCrcVectors() {
    QFETCH(QByteArray, language);
    QFETCH(QByteArray, country);
    QFETCH(QByteArray, zone);
    QFETCH(int, battery);
    QFETCH(int, crc);
    QFETCH(int, batteryFirstCrc);
    QByteArray bytes = settings_status(language, country, zone, static_cast<uint8_t>(battery));
    QCOMPARE(static_cast<int>(reference_status_crc(bytes)), crc);
    auto status = decode<pc_link_dev_status_ack_t>(bytes);
    QCOMPARE(static_cast<int>(get_pc_link_dev_status_ack_t_crc(&status)), crc);
    // Guards the row itself: if both orders gave the same checksum, the rejection below would
    // prove nothing about the order.
    QVERIFY(crc != batteryFirstCrc);
    // crc8 is at byte 2, outside the summed bytes, so storing it does not change the checksum.
    status.crc8 = static_cast<uint8_t>(crc);
    QVERIFY(pc_link_dev_status_ack_accepted(status));
    status.crc8 = static_cast<uint8_t>(batteryFirstCrc);
    QVERIFY(!pc_link_dev_status_ack_accepted(status));
  }

  // The golden status: every field at its offset, CRC 0x93.
  void goldenStatus() {
    QByteArray b = filled(318, 0);
    b[1] = 0x01;
    b[3] = 1;
    b[4] = 1;
    // Low byte first: 0x64 0x00 reads as a zoom of 100.
    put(b, 5, QByteArray("\x64\x00", 2));
    put(b, 11, "ABC1234");
    put(b, 18, "HomeNet");
    put(b, 82, "AA:BB:CC:DD:EE:FF");
    put(b, 114, "192.168.1.20");
    put(b, 146, QByteArray("\x03\x02\x02\x01", 4));
    // Bit 6 is the speaker mute and bit 7 the microphone mute, so 0x40 mutes the speaker alone.
    b[150] = 0x40;
    put(b, 151, QByteArray("\x32\x3C\x28", 3));
    // The two bytes form 0x0932: bits 0 to 3 give eq mode 2, bits 4 to 7 mic mode 3, bit 8 uac
    // input 1, and bits 11 to 15 give 1 for the reserved part.
    put(b, 154, QByteArray("\x32\x09", 2));
    b[156] = 0x01;
    put(b, 157, QByteArray("\x3C\x00\x00\x00", 4));
    b[161] = 1;
    b[164] = 80;
    put(b, 168, QByteArray("\x34\x12", 2));
    // 0x7800 is 30720, and 0x2800 in the next field is 10240. Their zero bytes are why the lengths
    // are given.
    put(b, 171, QByteArray("\x00\x78\x00\x00", 4));
    put(b, 175, QByteArray("\x00\x28\x00\x00", 4));
    b[179] = 1;
    put(b, 181, "EN");
    put(b, 185, "Germany");
    put(b, 249, "Europe/Berlin");
    b[317] = 1;
    // Must come after the battery and the settings texts are in place, because the checksum covers
    // them.
    b[2] = static_cast<char>(reference_status_crc(b));
    // The same checksum as the first known vector, although many other fields are filled here:
    // they do not take part in it.
    QCOMPARE(static_cast<uint8_t>(b[2]), uint8_t{0x93});

    const auto s = decode<pc_link_dev_status_ack_t>(b);
    QVERIFY(pc_link_dev_status_ack_accepted(s));
    QCOMPARE(s.dev_bind_status(), uint8_t{1});
    QCOMPARE(s.dev_passwd_status(), uint8_t{0});
    QCOMPARE(s.puc_zoom_val(), uint16_t{100});
    QCOMPARE(pc_link_text(s.puc_dev_uuid), std::string("ABC1234"));
    QCOMPARE(pc_link_text(s.wifi_ssid), std::string("HomeNet"));
    QCOMPARE(pc_link_text(s.wifi_ip), std::string("192.168.1.20"));
    QCOMPARE(s.audio_source_speaker_mute(), uint8_t{1});
    QCOMPARE(s.audio_source_mic_mute(), uint8_t{0});
    QCOMPARE(s.audio_eq_mode(), uint8_t{2});
    QCOMPARE(s.audio_mic_mode(), uint8_t{3});
    QCOMPARE(s.audio_uac_input(), uint8_t{1});
    QCOMPARE(s.audio_reserved(), uint8_t{1});
    QCOMPARE(s.meet_status(), uint8_t{1});
    QCOMPARE(s.meet_mode(), uint8_t{0});
    QCOMPARE(s.meet_long(), uint32_t{60});
    QCOMPARE(s.upload_meeting_id(), uint16_t{0x1234});
    QCOMPARE(s.storage_total_space(), uint32_t{30720});
    QCOMPARE(s.storage_used_space(), uint32_t{10240});
    QCOMPARE(pc_link_text(s.language_code), std::string("EN"));
    QCOMPARE(pc_link_text(s.timezone_name), std::string("Europe/Berlin"));
  }

  // One changed byte per range: the settings bytes and the battery byte are covered by the CRC,
  // every other byte is not.
  void statusCrcCoverage_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("language code first byte") << 181 << false;
    QTest::newRow("language code last byte") << 184 << false;
    QTest::newRow("country name") << 200 << false;
    QTest::newRow("time-zone name last byte") << 312 << false;
    QTest::newRow("battery level") << 164 << false;
    QTest::newRow("reserved 0") << 0 << true;
    QTest::newRow("flags") << 1 << true;
    QTest::newRow("wifi ssid") << 18 << true;
    QTest::newRow("reserved 163") << 163 << true;
    QTest::newRow("reserved 165") << 165 << true;
    QTest::newRow("time show mode 180") << 180 << true;
    QTest::newRow("ota status 313") << 313 << true;
    QTest::newRow("improvement plan 317") << 317 << true;
  }
  void statusCrcCoverage() {
    QFETCH(int, offset);
    QFETCH(bool, accepted);
    QByteArray b = settings_status("EN", "Germany", "Europe/Berlin", 80);
    b[2] = static_cast<char>(reference_status_crc(b));
    QVERIFY(pc_link_dev_status_ack_accepted(decode<pc_link_dev_status_ack_t>(b)));
    // XOR with a non-zero value always changes the byte, and this CRC detects any error confined
    // to one byte, so a covered row cannot pass by a chance collision.
    b[offset] = static_cast<char>(b[offset] ^ 0x5A);
    QCOMPARE(pc_link_dev_status_ack_accepted(decode<pc_link_dev_status_ack_t>(b)), accepted);
  }

  // The check returns 0 for a valid record and -1 for an invalid one, so its result must not be
  // used as a boolean. A single non-zero byte within 181 to 312 is enough to be valid. An offset
  // of -1 leaves the array all zero.
  void statusValidity_data() {
    QTest::addColumn<int>("nonZeroOffset");
    QTest::addColumn<int>("valid");
    QTest::newRow("all settings zero") << -1 << -1;
    QTest::newRow("only byte 181") << 181 << 0;
    QTest::newRow("only byte 312") << 312 << 0;
    QTest::newRow("only byte 180 (outside)") << 180 << -1;
    QTest::newRow("only byte 313 (outside)") << 313 << -1;
    QTest::newRow("only battery (outside)") << 164 << -1;
  }
  void statusValidity() {
    QFETCH(int, nonZeroOffset);
    QFETCH(int, valid);
    QByteArray b = filled(318, 0);
    if (nonZeroOffset >= 0) b[nonZeroOffset] = 1;
    auto s = decode<pc_link_dev_status_ack_t>(b);
    QCOMPARE(is_pc_link_dev_status_ack_valid(&s), valid);
    // The stored checksum is made to match in every row, so acceptance depends on the validity
    // check alone.
    s.crc8 = get_pc_link_dev_status_ack_t_crc(&s);  // a matching CRC does not rescue an invalid record
    QCOMPARE(pc_link_dev_status_ack_accepted(s), valid == 0);
  }

  void nullStatusRejected() {
    QCOMPARE(is_pc_link_dev_status_ack_valid(nullptr), -1);
    // 0 is also the checksum of an all-zero status, so it does not identify a null argument by
    // itself.
    QCOMPARE(get_pc_link_dev_status_ack_t_crc(nullptr), uint8_t{0});
  }

  // A status cut before byte 181 arrives with zero settings and is rejected even with a CRC of 0.
  void shortStatusRejected() {
    QByteArray b = settings_status("EN", "Germany", "Europe/Berlin", 80);
    b[2] = 0;
    // Bytes 0 to 179 arrive, so the battery at 164 survives as 80 while the settings from 181 on
    // are zero-filled.
    const auto s = pc_link_copy_reply<pc_link_dev_status_ack_t>(b.left(180), 180);
    // 132 is 312 - 181 + 1, the number of settings bytes that enter the checksum ahead of the
    // battery.
    std::vector<uint8_t> zero_settings_then_battery(132, 0);
    zero_settings_then_battery.push_back(80);
    QCOMPARE(get_pc_link_dev_status_ack_t_crc(&s), reference_crc8(zero_settings_then_battery));
    QCOMPARE(is_pc_link_dev_status_ack_valid(&s), -1);
    QVERIFY(!pc_link_dev_status_ack_accepted(s));
  }
};

// The guiless main runs a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(RecordsTest)
#include "test_kov_device_records.moc"
