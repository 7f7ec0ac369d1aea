// Compares JSON bodies by value: the shared HTTP client sends indented JSON, so byte comparison
// would test the layout instead of the content. Numbers compare by value (1 equals 1.0).
#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace cloudsim {

// True when `actual` parses and equals `expected`; otherwise `difference` (when given) says why.
bool jsonEquals(const QByteArray& actual, const nlohmann::json& expected, QString* difference = nullptr);
bool jsonEquals(const QByteArray& actual, const QByteArray& expected, QString* difference = nullptr);

}  // namespace cloudsim
