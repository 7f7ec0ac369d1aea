/*
 * Parses both sides without exceptions and compares the resulting values, so whitespace and key
 * order do not count; the text overload checks its expectation first and then hands over to the
 * value overload.
 */
#include "cloudsim/json_compare.h"

#include <nlohmann/json.hpp>

namespace cloudsim {

bool jsonEquals(const QByteArray& actual, const nlohmann::json& expected, QString* difference) {
  const nlohmann::json parsed = nlohmann::json::parse(actual.constBegin(), actual.constEnd(), nullptr, false);
  if (parsed.is_discarded()) {
    // Quotes at most the first 200 bytes, which keeps the message short for a large body.
    if (difference) *difference = QStringLiteral("not JSON: ") + QString::fromUtf8(actual.left(200));
    return false;
  }
  if (parsed == expected) return true;
  // The patch lists the JSON Patch steps from the received to the expected value: for {"a":1}
  // against {"a":2} it is one replace of /a by 2.
  if (difference) {
    *difference = QStringLiteral("got ") + QString::fromStdString(parsed.dump()) + QStringLiteral(", expected ") +
                  QString::fromStdString(expected.dump()) + QStringLiteral(", patch ") +
                  QString::fromStdString(nlohmann::json::diff(parsed, expected).dump());
  }
  return false;
}

bool jsonEquals(const QByteArray& actual, const QByteArray& expected, QString* difference) {
  const nlohmann::json want = nlohmann::json::parse(expected.constBegin(), expected.constEnd(), nullptr, false);
  if (want.is_discarded()) {
    if (difference) *difference = QStringLiteral("expected text is not JSON");
    return false;
  }
  return jsonEquals(actual, want, difference);
}

}  // namespace cloudsim
