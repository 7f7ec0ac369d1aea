/*
 * Turns each typed value into a JSON value and puts it under its key in the shared object, with
 * every Store overload ending in Set.
 */
#include "modules/analysis/event_properties.h"

#include <exception>
#include <utility>

#include <nlohmann/json.hpp>

#include "utilities/log/llog.h"

namespace KOV {

EventProperties::EventProperties() : properties_(std::make_shared<nlohmann::json>()) {}

void EventProperties::Store(const std::string& key, const std::string& value) { Set(key, nlohmann::json(value)); }

// Takes text literals, which would otherwise convert to bool rather than to std::string; a null
// pointer is stored as an empty text.
void EventProperties::Store(const std::string& key, const char* value) {
  Set(key, value ? nlohmann::json(value) : nlohmann::json(std::string()));
}

void EventProperties::Store(const std::string& key, int value) {
  Set(key, nlohmann::json(static_cast<nlohmann::json::number_integer_t>(value)));
}

void EventProperties::Store(const std::string& key, float value) {
  Set(key, nlohmann::json(static_cast<double>(value)));
}

void EventProperties::Store(const std::string& key, bool value) { Set(key, nlohmann::json(value)); }

void EventProperties::Store(const std::string& key, const std::vector<std::string>& value) {
  Set(key, nlohmann::json(value));
}

// Indexing the initial null value creates the object. A standard exception stops here, so the
// caller carries on without this one property.
void EventProperties::Set(const std::string& key, nlohmann::json&& value) {
  try {
    (*properties_)[key] = std::move(value);
  } catch (const std::exception&) {
    LOG(ERROR) << "failed to add property: " << key;
  }
}

}  // namespace KOV
