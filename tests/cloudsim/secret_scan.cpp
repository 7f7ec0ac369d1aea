/*
 * Searches the log for each secret as a plain byte sequence and collects the names of the hits.
 * The order of the result is fixed by the code, not by the position in the log: user token, then
 * each device's secrets, the URL markers and last the extra texts.
 */
#include "cloudsim/secret_scan.h"

namespace cloudsim {
namespace {

void check(const QByteArray& text, const std::string& secret, const QString& name, QStringList& found) {
  // Every text contains the empty one, so an unset secret would always be reported without this
  // check.
  if (!secret.empty() && text.contains(QByteArray::fromStdString(secret))) found << name;
}

}  // namespace

QStringList findSecrets(const QByteArray& logText, const Scenario& scenario, const QByteArrayList& extra) {
  QStringList found;
  check(logText, scenario.account.userToken, QStringLiteral("user token"), found);
  for (const DeviceData& device : scenario.devices) {
    const QString of = QStringLiteral(" of ") + QString::fromStdString(device.sn);
    check(logText, device.bindKey, QStringLiteral("bindKey") + of, found);
    // Catches a key logged in shortened form. A key of 16 bytes or fewer is skipped, because its
    // prefix is the key itself and would be reported twice.
    if (device.bindKey.size() > 16) check(logText, device.bindKey.substr(0, 16), QStringLiteral("link key") + of, found);
    check(logText, device.deviceToken, QStringLiteral("deviceToken") + of, found);
    check(logText, device.unbindToken, QStringLiteral("unbind token") + of, found);
  }
  for (const char* marker : {"Signature=", "Expires="}) check(logText, marker, QString::fromLatin1(marker), found);
  for (const QByteArray& text : extra) check(logText, text.toStdString(), QString::fromUtf8(text), found);
  // Needed when an extra text repeats a marker or is listed twice.
  found.removeDuplicates();
  return found;
}

}  // namespace cloudsim
