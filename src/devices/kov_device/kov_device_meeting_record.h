// The device's reply to the current-meeting information request (command 36): what the
// screenshot upload needs to create the meeting in the cloud. Byte-exact, read through accessors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "devices/kov_device/kov_device_records.h"

#pragma pack(push, 1)

// Reply to command 36 (801 bytes). Texts are UTF-8, read up to their first NUL and never past
// their field; only the start of the time-zone range holds text.
struct pc_link_get_cur_meeting_all_info_ack_t {
  char device_id[24];          // 0: the device's serial number
  uint8_t start_time_le[8];    // 24: seconds since 1970-01-01 UTC, unsigned 64-bit
  uint8_t meeting_type;        // 32: 0 transcribe and record, other values transcribe only
  char language[64];           // 33: for example "en_US"
  char local_meeting_id[128];  // 97: the device's own id of the meeting
  char timezone[576];          // 225: time-zone text at the start of the range

  uint64_t start_time() const {
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | start_time_le[i];
    return value;
  }
};

#pragma pack(pop)

static_assert(sizeof(pc_link_get_cur_meeting_all_info_ack_t) == 801, "current meeting information record");
static_assert(offsetof(pc_link_get_cur_meeting_all_info_ack_t, meeting_type) == 32, "");
static_assert(offsetof(pc_link_get_cur_meeting_all_info_ack_t, local_meeting_id) == 97, "");
static_assert(offsetof(pc_link_get_cur_meeting_all_info_ack_t, timezone) == 225, "");
