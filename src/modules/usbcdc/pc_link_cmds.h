// pc_link command ids and the byte-exact payload records the host sends with them. Packed, no
// padding; multi-byte integers are little-endian byte arrays written and read with le_bytes.h
// (le_put_u32(cmd.year, 2026)), texts are UTF-8 zero-padded to their field and carry no
// terminator when they fill it. Shared by the command wrappers and the device object.
#pragma once

#include <cstddef>
#include <cstdint>

// Command ids (the signed 16-bit cmd field of the pc_link packet header).
enum pc_link_cmd_id : int {
  PC_LINK_CMD_CHECK_DEV_STATUS = 0,
  PC_LINK_CMD_AUTH_UNBIND_DEV = 1,
  PC_LINK_CMD_OFFLINE_UNBIND = 2,
  PC_LINK_CMD_CHECK_DEV_BIND_FLAG = 16,
  PC_LINK_CMD_VERIFY_DEV_PASSWD = 17,
  PC_LINK_CMD_BIND_DEV = 18,
  PC_LINK_CMD_AUTH_DEV = 19,
  PC_LINK_CMD_DEV_UNAUTH = 20,
  PC_LINK_CMD_UNBIND_DEV = 21,
  PC_LINK_CMD_GET_DEV_TOKEN = 22,
  PC_LINK_CMD_WIFI_SCAN = 23,
  PC_LINK_CMD_WIFI_GET_LIST = 24,
  PC_LINK_CMD_WIFI_CONNECT = 25,
  PC_LINK_CMD_WIFI_DISCONNECT = 26,
  PC_LINK_CMD_WIFI_GET_STATUS = 27,
  PC_LINK_CMD_WIFI_FORGET = 28,
  PC_LINK_CMD_WIFI_SWITCH = 29,
  PC_LINK_CMD_WIFI_AUTO_CONNECT_SWITCH = 30,
  PC_LINK_CMD_MEETING_OP = 31,
  PC_LINK_CMD_MEETING_GET_STATUS = 32,
  PC_LINK_CMD_MEETING_MARK = 33,
  PC_LINK_CMD_MEETING_MODE = 34,
  PC_LINK_CMD_MEETING_GET_INFO = 35,
  PC_LINK_CMD_MEETING_GET_ALL_INFO = 36,
  PC_LINK_CMD_MEETING_SCREENSHOT = 37,
  PC_LINK_CMD_SET_AUDIO_VOLUME = 38,
  PC_LINK_CMD_SET_AUDIO_MODE = 39,
  PC_LINK_CMD_SET_SPEAKER_MUTE = 40,
  PC_LINK_CMD_SET_MIC_VOLUME = 41,
  PC_LINK_CMD_SET_MIC_MODE = 42,
  PC_LINK_CMD_SET_MIC_MUTE = 43,
  PC_LINK_CMD_GET_SYS_LANGUAGE_LIST = 45,
  PC_LINK_CMD_GET_SYS_LANGUAGE_COUNTRY_LIST = 46,
  PC_LINK_CMD_GET_SYS_COUNTRY_TIMEZONE_LIST = 47,
  PC_LINK_CMD_GET_SYS_THREE_SETTING_LISTS = 51,
  PC_LINK_CMD_SET_SYS_UDISK_MODE = 53,
  PC_LINK_CMD_SET_SYS_TIME_SHOW_MODE = 54,
  PC_LINK_CMD_SET_SYS_TIME_AUTO_SYNC = 55,
  PC_LINK_CMD_SET_SYS_ALL_DATE_TIME_SETTING = 56,
  PC_LINK_CMD_SET_SYS_LANGUAGE = 58,
  PC_LINK_CMD_SET_SYS_COUNTRY = 59,
  PC_LINK_CMD_SET_SYS_TIME = 60,
  PC_LINK_CMD_SET_SYS_TIMEZONE = 61,
  PC_LINK_CMD_SYS_RECOVERY = 62,
  PC_LINK_CMD_SYS_REBOOT = 63,
  PC_LINK_CMD_GET_DEV_STATUS = 64,
  PC_LINK_CMD_OTA_ENABLE_UDISK = 67,
  PC_LINK_CMD_OTA_OP = 68,
  PC_LINK_CMD_OTA_GET_STATUS = 69,
  PC_LINK_CMD_OTA_FINISH_SURE = 70,
  PC_LINK_CMD_FILE_TRANS = 71,
  PC_LINK_CMD_PUC_ZOOM_CONTROL = 73,
  PC_LINK_CMD_PUC_CONTROL_POSITION_RESET = 74,
  PC_LINK_CMD_PUC_CONTROL_DIRECTION = 75,
  PC_LINK_CMD_PUC_SET_MODE = 76,
  PC_LINK_CMD_PUC_SET_SOUND_SOURCE = 77,
  PC_LINK_CMD_PUC_SET_STABLE_SWITCH = 78,
  PC_LINK_CMD_PUC_SET_TRACK_AREA = 79,
  PC_LINK_CMD_GET_SYS_BASE_INFO = 144,
  PC_LINK_CMD_GET_WIFI_BASE_INFO = 145,
};

// Field widths used by more than one record.
constexpr size_t PC_LINK_WIFI_SSID_SIZE = 64;
constexpr size_t PC_LINK_WIFI_PASSWORD_SIZE = 64;
constexpr size_t PC_LINK_SETTING_NAME_SIZE = 64;

// Header of the file-transfer payload (command 71); the file's bytes follow it.
constexpr size_t PC_LINK_FILE_TRANS_HEAD_SIZE = 12;
constexpr uint32_t PC_LINK_FILE_TRANS_MAGIC = 0x12345678;

#pragma pack(push, 1)

// ---- binding and authentication ----------------------------------------------------------------

// 1: let the device unbind itself with a token handed out by the cloud.
struct pc_link_auth_unbind_dev_cmd_t {
  char unbind_token[512];
};

// 17: password confirmation on the device.
struct pc_link_verify_dev_passwd_cmd_t {
  uint8_t step;  // 0 begin the verification, 1 ask for its result
  uint8_t reserved[32];
};

// 18: bind the device to the signed-in account.
struct pc_link_bind_dev_cmd_t {
  char user_id[16];
  char bind_key[64];
  char cloud_url[128];
  char device_token[512];
  char nick_name[128];
  char email[128];
  char phone[32];
  char membership_url[128];
  uint8_t benefit_reset_time[8];         // signed 64-bit
  uint8_t cloud_transcription_limit[4];  // unsigned 32-bit
  uint8_t cloud_transcription_used[4];   // unsigned 32-bit
  uint8_t llm_invoke_limit[4];           // unsigned 32-bit
  uint8_t llm_invoke_used[4];            // unsigned 32-bit
  char storage_limit[16];
  char storage_used[16];
  uint8_t vip_expire_time[8];  // signed 64-bit
  char vip_level[16];
};

// 19: authenticate; the first 16 bytes of bind_key become the link key.
struct pc_link_auth_dev_cmd_t {
  char user_id[16];
  char bind_key[64];
};

// 21: unbind.
struct pc_link_unbind_dev_cmd_t {
  uint8_t need_clear_file;  // 1 the device deletes its stored files, 0 it keeps them
};

// ---- Wi-Fi -------------------------------------------------------------------------------------

// 25: connect.
struct pc_link_wifi_connect_cmd_t {
  char ssid[PC_LINK_WIFI_SSID_SIZE];
  char password[PC_LINK_WIFI_PASSWORD_SIZE];
  uint8_t encry_mode;  // security type as listed; 0 open; 99 use the remembered password
};

// 26: disconnect.
struct pc_link_wifi_disconnect_cmd_t {
  char ssid[PC_LINK_WIFI_SSID_SIZE];
  uint8_t forget_password;  // 1 the device also forgets the stored password
};

// 28: forget a remembered network.
struct pc_link_wifi_forget_cmd_t {
  char ssid[PC_LINK_WIFI_SSID_SIZE];
};

// 29: Wi-Fi on (1) or off (0).
struct pc_link_wifi_switch_cmd_t {
  uint8_t wifi_switch;
};

// 30: reconnect to remembered networks by itself (1) or not (0).
struct pc_link_wifi_auto_connect_switch_cmd_t {
  uint8_t auto_connect;
};

// ---- meetings ----------------------------------------------------------------------------------

// 31: 0 start, 1 stop, 2 pause, 3 resume.
struct pc_link_meeting_op_cmd_t {
  uint8_t meeting_op;
};

// 33: 0 normal mark, 1 task mark.
struct pc_link_meeting_mark_cmd_t {
  uint8_t mark_type;
};

// 34: 0 transcribe and record, other values transcribe only.
struct pc_link_meeting_mode_cmd_t {
  uint8_t meeting_mode;
};

// 35: ask for the upload address of a recorded meeting.
struct pc_link_meeting_get_info_cmd_t {
  uint8_t upload_meeting_id[2];  // unsigned 16-bit
};

// 37: a screenshot uploaded during the meeting.
struct pc_link_meeting_screenshot_cmd_t {
  uint8_t time_point[4];  // signed 32-bit, seconds of meeting time
  char file_object_name[256];
};

// ---- audio, microphone ---------------------------------------------------------------------------

// 38 to 43: one byte whose meaning the command id gives.
struct pc_link_set_audio_params_cmd_t {
  uint8_t value;
};

// ---- language, country, time zone ----------------------------------------------------------------

// 46: the countries of a language.
struct pc_link_get_sys_language_country_list_cmd_t {
  char language_name[64];
};

// 47: the time zones of a country.
struct pc_link_get_sys_country_timezone_list_cmd_t {
  char country_name[128];
};

// 58, 59, 61: display names exactly as in the device's setting lists.
struct pc_link_set_sys_language_cmd_t {
  char language_name[PC_LINK_SETTING_NAME_SIZE];
};
struct pc_link_set_sys_country_cmd_t {
  char country_name[PC_LINK_SETTING_NAME_SIZE];
};
struct pc_link_set_sys_timezone_cmd_t {
  char timezone_name[PC_LINK_SETTING_NAME_SIZE];
};

// ---- system, clock -------------------------------------------------------------------------------

// 53: always 1 (open USB disk mode).
struct pc_link_set_sys_udisk_mode_cmd_t {
  uint8_t udisk_mode;
};

// 54: 0 24-hour display, 1 12-hour display.
struct pc_link_set_sys_time_show_mode_cmd_t {
  uint8_t time_show_mode;
};

// 55: 1 automatic clock, 0 manual.
struct pc_link_set_sys_time_auto_sync_cmd_t {
  uint8_t auto_sync;
};

// 56: display mode, clock mode and the date and time in one.
struct pc_link_set_sys_all_date_time_setting_cmd_t {
  uint8_t time_show_mode;  // 0 24-hour display, 1 12-hour display
  uint8_t auto_sync;       // 1 automatic clock, 0 manual
  uint8_t year[2];         // unsigned 16-bit, full year
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
};

// 60: the local wall-clock time; six signed 32-bit integers.
struct pc_link_set_sys_time_cmd_t {
  uint8_t year[4];
  uint8_t month[4];
  uint8_t day[4];
  uint8_t hour[4];
  uint8_t minute[4];
  uint8_t second[4];
};

// ---- firmware installation, file transfer -------------------------------------------------------

// 68: install a package from the device's volume.
struct pc_link_ota_op_cmd_t {
  uint8_t op;  // 0 start installing
  char package_name[128];
};

// 70: acknowledge the end of an installation.
struct pc_link_ota_finish_sure_cmd_t {
  uint8_t finish_sure;
};

// 71: file transfer. The record is the 12-byte header; the file's bytes follow it directly in
// the same buffer.
struct pc_link_file_trans_cmd_t {
  uint8_t file_len[4];  // signed 32-bit
  uint8_t magic[4];     // PC_LINK_FILE_TRANS_MAGIC
  uint8_t reserved[4];  // zero
};

// ---- companion camera ------------------------------------------------------------------------

// 73: 0 one zoom-out step, 1 one zoom-in step.
struct pc_link_puc_zoom_control_cmd_t {
  uint8_t zoom_control;
};

// 74: move the camera back to its start position.
struct pc_link_puc_control_position_reset_cmd_t {
  uint8_t position_reset;
};

// 75: 1 up, 2 down, 3 left, 4 right, 0 stop.
struct pc_link_puc_control_direction_cmd_t {
  uint8_t direction;
};

// 76: 0 no framing, 1 single-person tracking, 2 group tracking, 3 whiteboard, 4 desk view.
struct pc_link_puc_set_mode_cmd_t {
  uint8_t puc_mode;
};

// 77: sound-source tracking on (1) or off (0).
struct pc_link_puc_set_sound_source_cmd_t {
  uint8_t sound_source;
};

// 78: stabilisation on (1) or off (0).
struct pc_link_puc_set_stable_switch_cmd_t {
  uint8_t stable_switch;
};

// 79: 0 all, 1 60, 2 90, 3 120, 4 180, 5 270 degrees.
struct pc_link_puc_set_track_area_cmd_t {
  uint8_t track_area;
};

#pragma pack(pop)

static_assert(sizeof(pc_link_auth_unbind_dev_cmd_t) == 512, "command 1 payload");
static_assert(sizeof(pc_link_verify_dev_passwd_cmd_t) == 33, "command 17 payload");
static_assert(sizeof(pc_link_bind_dev_cmd_t) == 1216, "command 18 payload");
static_assert(sizeof(pc_link_auth_dev_cmd_t) == 80, "command 19 payload");
static_assert(sizeof(pc_link_unbind_dev_cmd_t) == 1, "command 21 payload");
static_assert(sizeof(pc_link_wifi_connect_cmd_t) == 129, "command 25 payload");
static_assert(sizeof(pc_link_wifi_disconnect_cmd_t) == 65, "command 26 payload");
static_assert(sizeof(pc_link_wifi_forget_cmd_t) == 64, "command 28 payload");
static_assert(sizeof(pc_link_wifi_switch_cmd_t) == 1, "command 29 payload");
static_assert(sizeof(pc_link_wifi_auto_connect_switch_cmd_t) == 1, "command 30 payload");
static_assert(sizeof(pc_link_meeting_op_cmd_t) == 1, "command 31 payload");
static_assert(sizeof(pc_link_meeting_mark_cmd_t) == 1, "command 33 payload");
static_assert(sizeof(pc_link_meeting_mode_cmd_t) == 1, "command 34 payload");
static_assert(sizeof(pc_link_meeting_get_info_cmd_t) == 2, "command 35 payload");
static_assert(sizeof(pc_link_meeting_screenshot_cmd_t) == 260, "command 37 payload");
static_assert(sizeof(pc_link_set_audio_params_cmd_t) == 1, "commands 38 to 43 payload");
static_assert(sizeof(pc_link_get_sys_language_country_list_cmd_t) == 64, "command 46 payload");
static_assert(sizeof(pc_link_get_sys_country_timezone_list_cmd_t) == 128, "command 47 payload");
static_assert(sizeof(pc_link_set_sys_udisk_mode_cmd_t) == 1, "command 53 payload");
static_assert(sizeof(pc_link_set_sys_time_show_mode_cmd_t) == 1, "command 54 payload");
static_assert(sizeof(pc_link_set_sys_time_auto_sync_cmd_t) == 1, "command 55 payload");
static_assert(sizeof(pc_link_set_sys_all_date_time_setting_cmd_t) == 9, "command 56 payload");
static_assert(sizeof(pc_link_set_sys_language_cmd_t) == 64, "command 58 payload");
static_assert(sizeof(pc_link_set_sys_country_cmd_t) == 64, "command 59 payload");
static_assert(sizeof(pc_link_set_sys_time_cmd_t) == 24, "command 60 payload");
static_assert(sizeof(pc_link_set_sys_timezone_cmd_t) == 64, "command 61 payload");
static_assert(sizeof(pc_link_ota_op_cmd_t) == 129, "command 68 payload");
static_assert(sizeof(pc_link_ota_finish_sure_cmd_t) == 1, "command 70 payload");
static_assert(sizeof(pc_link_file_trans_cmd_t) == PC_LINK_FILE_TRANS_HEAD_SIZE, "command 71 header");
static_assert(sizeof(pc_link_puc_zoom_control_cmd_t) == 1, "command 73 payload");
static_assert(sizeof(pc_link_puc_control_position_reset_cmd_t) == 1, "command 74 payload");
static_assert(sizeof(pc_link_puc_control_direction_cmd_t) == 1, "command 75 payload");
static_assert(sizeof(pc_link_puc_set_mode_cmd_t) == 1, "command 76 payload");
static_assert(sizeof(pc_link_puc_set_sound_source_cmd_t) == 1, "command 77 payload");
static_assert(sizeof(pc_link_puc_set_stable_switch_cmd_t) == 1, "command 78 payload");
static_assert(sizeof(pc_link_puc_set_track_area_cmd_t) == 1, "command 79 payload");

static_assert(offsetof(pc_link_bind_dev_cmd_t, cloud_url) == 80, "");
static_assert(offsetof(pc_link_bind_dev_cmd_t, device_token) == 208, "");
static_assert(offsetof(pc_link_bind_dev_cmd_t, membership_url) == 1008, "");
static_assert(offsetof(pc_link_bind_dev_cmd_t, benefit_reset_time) == 1136, "");
static_assert(offsetof(pc_link_bind_dev_cmd_t, storage_limit) == 1160, "");
static_assert(offsetof(pc_link_bind_dev_cmd_t, vip_level) == 1200, "");
static_assert(offsetof(pc_link_wifi_connect_cmd_t, encry_mode) == 128, "");
static_assert(offsetof(pc_link_meeting_screenshot_cmd_t, file_object_name) == 4, "");
static_assert(offsetof(pc_link_set_sys_all_date_time_setting_cmd_t, month) == 4, "");
static_assert(offsetof(pc_link_ota_op_cmd_t, package_name) == 1, "");
