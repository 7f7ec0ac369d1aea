/*
 * Converts between Qt strings and fixed-size command records. Each builder starts from a
 * value-initialised record, so the bytes behind a short name stay zero, and fills its text through
 * CopyToField. FieldText goes the other way and accepts a field that has no terminator.
 */
#include "app/view_model/wifi/wifi_payloads.h"

#include <algorithm>
#include <cstring>

namespace KOV::wifi_payloads {

std::string FieldText(const char* field, std::size_t size) {
  const void* end = std::memchr(field, 0, size);
  // A field filled to its last byte holds no zero: 64 name bytes in a 64-byte field give 64, while
  // "abc" followed by zeros gives 3.
  const std::size_t length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : size;
  return std::string(field, length);
}

void CopyToField(char* field, std::size_t size, const QByteArray& utf8) {
  const std::size_t length = std::min(size, static_cast<std::size_t>(utf8.size()));
  if (length > 0) std::memcpy(field, utf8.constData(), length);
}

pc_link_wifi_connect_cmd_t ConnectRecord(const QString& name, const QString& password, int encry_mode) {
  pc_link_wifi_connect_cmd_t record{};
  CopyToField(record.ssid, sizeof(record.ssid), name.toUtf8());
  QByteArray secret = password.toUtf8();
  CopyToField(record.password, sizeof(record.password), secret);
  // This wipes only the UTF-8 copy made here. The returned record still holds the password until
  // its owner calls WipePassword.
  if (!secret.isEmpty()) explicit_bzero(secret.data(), static_cast<std::size_t>(secret.size()));
  record.encry_mode = static_cast<uint8_t>(encry_mode & 0xFF);
  return record;
}

pc_link_wifi_disconnect_cmd_t DisconnectRecord(const QString& name, int forget_password) {
  pc_link_wifi_disconnect_cmd_t record{};
  CopyToField(record.ssid, sizeof(record.ssid), name.toUtf8());
  record.forget_password = static_cast<uint8_t>(forget_password & 0xFF);
  return record;
}

pc_link_wifi_forget_cmd_t ForgetRecord(const QString& name) {
  pc_link_wifi_forget_cmd_t record{};
  CopyToField(record.ssid, sizeof(record.ssid), name.toUtf8());
  return record;
}

void WipePassword(pc_link_wifi_connect_cmd_t& record) { explicit_bzero(record.password, sizeof(record.password)); }

}  // namespace KOV::wifi_payloads
