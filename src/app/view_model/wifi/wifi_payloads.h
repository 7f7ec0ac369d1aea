// The Wi-Fi command payloads the views fill: network names and passwords copied as UTF-8 into the
// zero-filled fixed fields of the device's records, and the names read back from such fields.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <string>

#include "modules/usbcdc/pc_link_cmds.h"

namespace KOV::wifi_payloads {

static_assert(sizeof(pc_link_wifi_connect_cmd_t) == 129, "command 25: name 64, password 64, mode 1");
static_assert(sizeof(pc_link_wifi_disconnect_cmd_t) == 65, "command 26: name 64, forget 1");
static_assert(sizeof(pc_link_wifi_forget_cmd_t) == 64, "command 28: name 64");
static_assert(sizeof(pc_link_wifi_switch_cmd_t) == 1, "command 29: on or off");
static_assert(sizeof(pc_link_wifi_auto_connect_switch_cmd_t) == 1, "command 30: on or off");

// The bytes of a zero-ended text field: up to the first zero byte, at most the whole field.
std::string FieldText(const char* field, std::size_t size);

// Copies at most `size` bytes of `utf8` to `field`, which the caller has zero-filled.
void CopyToField(char* field, std::size_t size, const QByteArray& utf8);

// Command 25: name and password (each cut to its first 64 UTF-8 bytes) and the low byte of mode.
pc_link_wifi_connect_cmd_t ConnectRecord(const QString& name, const QString& password, int encry_mode);
// Command 26: the name and the low byte of forget_password.
pc_link_wifi_disconnect_cmd_t DisconnectRecord(const QString& name, int forget_password);
// Command 28: the name.
pc_link_wifi_forget_cmd_t ForgetRecord(const QString& name);

// Overwrites a connect record's password in a way the compiler may not drop.
void WipePassword(pc_link_wifi_connect_cmd_t& record);

}  // namespace KOV::wifi_payloads
