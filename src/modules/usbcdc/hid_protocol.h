// PC end of the device's 64-byte HID report link: a reliable, ordered byte stream of numbered
// 52-byte data packages (resend, reset and idle-sync handshakes) plus the short-heartbeat side
// channel. Plain functions over one process-wide state, fed by the link session's send thread
// (get_next_send_hid_message) and receive thread (recv_hid_data_of_pc).
#pragma once

#include <chrono>
#include <cstdint>

#include "kov_build_config.h"

// Package types (report byte 1).
enum : uint32_t {
  HID_MSG_TYPE_OF_DATA = 0,
  HID_MSG_TYPE_OF_RESEND_REQ = 1,
  HID_MSG_TYPE_OF_RESEND_RESP = 2,
  HID_MSG_TYPE_OF_RESET_REQ = 3,
  HID_MSG_TYPE_OF_RESET_RESP = 4,
  HID_MSG_TYPE_OF_SYNC_REQ = 5,
  HID_MSG_TYPE_OF_SYNC_RESP = 6,
  // 0xEC; the request with its flag set goes out as 0xED.
  HID_MSG_TYPE_OF_SHORT_HEARTBEAT_REQ = 0xEC,
  HID_MSG_TYPE_OF_SHORT_HEARTBEAT_RESP = 0xEF,
};

constexpr uint8_t HID_REPORT_ID = 3;
constexpr int HID_REPORT_SIZE = 64;
constexpr int HID_PACKAGE_DATA_SIZE = 52;
constexpr uint16_t HID_PACKAGE_LIST_SIZE = 400;      // send, receive, lose lists, resend-answer history
constexpr uint16_t HID_SEND_POOL_SIZE = 1200;        // already-sent pool
constexpr uint8_t HID_HEARTBEAT_QUEUE_SIZE = 40;     // heartbeat request queue
constexpr uint16_t MAVLINK_MESSAGE_PACKAGE_LIST_SIZE = 400;
constexpr uint16_t MAVLINK_MESSAGE_PACKAGE_DATA_SIZE = 300;

// Report layout: byte 0 report id, 1 type, 2-9 id (little-endian), 10 len, 11-62 data, 63 unused.
constexpr int HID_REPORT_TYPE_OFFSET = 1;
constexpr int HID_REPORT_ID_OFFSET = 2;
constexpr int HID_REPORT_LEN_OFFSET = 10;
constexpr int HID_REPORT_DATA_OFFSET = 11;

// In-memory record of one report, used by every list.
struct _hid_vendor_package {
  uint8_t report_id;
  uint32_t type;
  uint64_t id;
  uint8_t len;
  uint8_t data[HID_PACKAGE_DATA_SIZE];
  uint64_t time_ms;  // protocol clock reading; 0 = not yet written or requested
  uint8_t retry;
  uint8_t used;      // delivered to the layer above
  uint8_t disabled;  // given up as lost
};

template <uint16_t N>
struct hid_vendor_package_array {
  static constexpr uint16_t capacity = N;
  uint16_t count;
  _hid_vendor_package list[N];
};
using _hid_vendor_package_list = hid_vendor_package_array<HID_PACKAGE_LIST_SIZE>;
using _hid_vendor_package_pool = hid_vendor_package_array<HID_SEND_POOL_SIZE>;

struct _hid_vendor_package_ptr_list {
  uint16_t count;
  _hid_vendor_package* list[HID_PACKAGE_LIST_SIZE];
};

// Output of the receive entry: the data chunks one report lets through, in order.
struct _mavlink_message_package {
  uint8_t data[MAVLINK_MESSAGE_PACKAGE_DATA_SIZE];
  uint16_t len;
};
struct _mavlink_message_package_list {
  uint16_t count;
  _mavlink_message_package list[MAVLINK_MESSAGE_PACKAGE_LIST_SIZE];
};

// Short device status carried by a heartbeat answer (type 0xEF), decoded from report bytes 3 to 60.
#pragma pack(push, 1)
struct _pclink_heartbeat_short_status {
  uint8_t audio_voice_db;
  uint8_t dev_bind_status;
  uint8_t puc_status;
  uint16_t upload_meeting_id;
  uint8_t upload_meeting_status;
  uint8_t meet_status : 4;
  uint8_t : 4;
  uint32_t meet_long;
  uint8_t meet_mode;
  uint8_t meet_type;
  uint8_t puc_track_area_support : 1;
  uint8_t : 7;
  uint8_t battery_level;
  uint8_t ota_upgrade_status;
  uint8_t ota_error_code;
  uint8_t ota_upgrade_percent;
  uint8_t wifi_dev_rssi;
  uint8_t wifi_dev_encry_mode;
  uint8_t wifi_dev_status;
  uint8_t wifi_dev_switch;
  uint8_t audio_speaker_volume;
  uint8_t audio_mic_volume;
  uint8_t audio_eq_mode : 4;
  uint8_t audio_mic_mode : 4;
  uint8_t audio_source_mic_mute;
  uint8_t audio_source_speaker_mute : 1;
  uint8_t audio_uac_input : 1;
  uint8_t : 6;
  uint8_t time_NTP_sync_flag;
  uint8_t time_show_mode_flag;
  uint8_t user_improv_plan;
  uint8_t puc_mode;
  uint8_t puc_privacy_enable;
  uint8_t puc_exy_privacy_enable;
  uint16_t puc_zoom_val;
  uint8_t puc_dev_uuid[7];
  uint8_t dev_passwd_status;
  uint8_t audio_denoise : 2;
  uint8_t audio_reserved : 6;
  uint8_t now_wifi_set_ui;
  uint32_t storage_total_space;
  uint32_t storage_used_space;
  uint8_t system_setting_crc;
  uint8_t wifi_setting_crc;
  uint8_t meet_switch : 1;
  uint8_t cascade_status : 2;
  uint8_t puc_sound_source : 1;
  uint8_t puc_stable_switch : 1;
  uint8_t puc_track_area : 3;
};
#pragma pack(pop)
static_assert(sizeof(_pclink_heartbeat_short_status) == 56, "heartbeat short status is 56 bytes");

// Session start / end. init empties every list and zeroes the package id counter and the last
// confirmed id; deinit leaves the lists as they are.
void hid_protocol_init();
void hid_protocol_deinit();

// Queues the reset request (empties the send list and the already-sent pool first).
void pc_send_reset_message_to_device();

// Cuts a byte stream into 52-byte data packages with consecutive ids at the tail of the send list.
void send_mavlink_message_to_hid(const uint8_t* data, int length);

// Queues a short heartbeat request (0xEC, or 0xED when flag is true); 40 slots, oldest dropped.
void send_short_heartbeat_request_to_device(bool flag);

// Next report to write (send thread, once per tick): fills buffer and returns 64, or returns 0.
int get_next_send_hid_message(uint8_t* buffer, int length);

// ---- waking the send thread ------------------------------------------------------------------
// Every function that queues something for the send thread (data, a heartbeat request, the reset
// request, and whatever the receive entry adds: answers, placeholders, lost ids, the end of a
// pending reset) advances a change counter and wakes hid_protocol_wait_for_queue. The send thread
// reads the counter before it asks for the next report, so a queue that happens between that
// question and its wait is never missed.

constexpr uint64_t HID_SEND_DUE_NEVER = UINT64_MAX;

// Protocol-clock reading at which get_next_send_hid_message has work: now (or earlier) while the
// heartbeat queue or the send list holds something, a pending reset's last write + 250 ms, a lost
// package's last request + 61 ms (now for one never requested), the idle sync's time while the
// last id is unconfirmed; HID_SEND_DUE_NEVER when nothing is pending.
uint64_t get_next_send_due_ms();
// Steady-clock time at which the protocol clock reads `reading`.
std::chrono::steady_clock::time_point hid_protocol_steady_time(uint64_t reading);
// The change counter (read it before get_next_send_hid_message).
uint64_t hid_protocol_change_count();
// Blocks until the change counter differs from `seen` or the deadline passes (time_point::max():
// no deadline). Takes no list lock; the caller must hold none.
void hid_protocol_wait_for_queue(uint64_t seen, std::chrono::steady_clock::time_point deadline);
// Advances the counter and wakes the waiting send thread (used to stop it).
void hid_protocol_wake_send_thread();

// Handles one report read from the device (receive thread). out (optional) receives the chunks
// that may now be passed up; heartbeat_flag becomes 1 when status holds a decoded heartbeat.
void recv_hid_data_of_pc(const uint8_t* report, int length, _mavlink_message_package_list* out,
                         _pclink_heartbeat_short_status* status, uint8_t* heartbeat_flag);

// Decodes a heartbeat answer report into status (nothing when status is null).
void transfor_carray_to_short_heartbeat(const uint8_t* report, _pclink_heartbeat_short_status* status);

// Debug switch, off by default: the heartbeat decoder prints the raw report and every decoded
// field on standard output.
void hid_protocol_set_heartbeat_diagnostics(bool enabled);

// Protocol clock: monotonic milliseconds, never 0 (0 marks "not yet written").
uint64_t get_system_time_ms();

// The five list mutexes. The send-list lock may be held while taking the lose-list or save-list
// lock, never the other way round.
void lock_save_list();
void unlock_save_list();
void lock_lose_list();
void unlock_lose_list();
void lock_send_list();
void unlock_send_list();
void lock_short_lock();
void unlock_short_lock();
void lock_hb_lock();
void unlock_hb_lock();
// Takes and releases each mutex that is free; a mutex held elsewhere is left alone. The caller
// holds none of them.
void ensure_mutexes_unlocked();

#if KOV_TEST_SEAMS
// Test-only: replaces the clock source (raw milliseconds; nullptr restores the steady clock).
void hid_protocol_set_clock_source(uint64_t (*source)());
// Test-only: hid_protocol_init plus the last send and receive times and the clock base.
void hid_protocol_test_reset();
#endif
