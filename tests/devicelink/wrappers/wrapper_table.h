// One row per command wrapper: the command id and payload byte count of the command table, the
// payload bytes the device must receive (laid out by hand from the payload field tables, not
// from the records), and the call that sends them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/usbcdc/cdc_kov.h"

namespace wrappers {

using Bytes = std::vector<uint8_t>;

struct WrapperRow {
  std::string method;
  int cmd = -1;
  int bytes = 0;                  // payload bytes the wrapper hands over
  bool encrypted_once_keyed = true;  // E in the table (false: P)
  Bytes payload;                  // what the device must receive
  std::function<bool(KOV::HidMavlinkController&)> send;
};

const std::vector<WrapperRow>& AllWrapperRows();

// The authentication row's user id and bind key; the key's first 16 bytes become the link key.
const char* AuthUserId();
const char* AuthBindKey();
std::array<uint8_t, 16> AuthLinkKey();

// Sends the authentication command that keys the link (row DevAuthCmd).
bool SendAuth(KOV::HidMavlinkController& controller);

}  // namespace wrappers
