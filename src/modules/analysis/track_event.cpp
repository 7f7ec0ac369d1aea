/*
 * Maps the fixed event names to text and merges an event's two property bags into one JSON text.
 * The setters keep shared bags, which serializeToJson reads only when called, so properties added
 * before then are included.
 */
#include "modules/analysis/track_event.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "modules/analysis/event_properties.h"
#include "utilities/log/llog.h"

namespace KOV {

std::string TrackEventName::ToString(EventName name) {
  switch (name) {
    case OpenApp: return "open_app";
    case AppCrashed: return "app_crashed";
    case CloseApp: return "close_app";
  }
  // Reached when an integer outside the enum was cast to EventName.
  return "unknown_event";
}

void TrackEvent::setEventProperties(std::shared_ptr<EventProperties> properties) {
  eventProperties_ = std::move(properties);
}

void TrackEvent::setFileProperties(std::shared_ptr<EventProperties> properties) {
  fileProperties_ = std::move(properties);
}

void TrackEvent::setEventName(std::shared_ptr<TrackEventName> name) {
  if (name) eventName_ = std::move(name);
}

void TrackEvent::mergeJsonObjects(const std::shared_ptr<nlohmann::json>& target,
                                  const std::shared_ptr<nlohmann::json>& source) {
  if (!target || !source || source->is_null()) return;
  // Both types are checked before the first copy, so a throw leaves the target unchanged.
  if (!source->is_object()) throw std::invalid_argument("source is not a JSON object");
  if (!target->is_null() && !target->is_object()) throw std::invalid_argument("target is not a JSON object");
  for (auto it = source->begin(); it != source->end(); ++it) {
    (*target)[it.key()] = it.value();
  }
}

std::string TrackEvent::serializeToJson() const {
  try {
    // Merging into a new value leaves both bags as they were: {"a":1,"b":2} with file properties
    // {"b":3} gives {"a":1,"b":3}.
    auto merged = std::make_shared<nlohmann::json>();
    if (eventProperties_) mergeJsonObjects(merged, eventProperties_->GetProperties());
    if (fileProperties_) mergeJsonObjects(merged, fileProperties_->GetProperties());
    // Strict handling throws on invalid UTF-8, which the catch below turns into an empty text.
    return merged->dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const std::exception& e) {
    LOG(ERROR) << "failed to merge json objects: " << e.what();
    return std::string();
  }
}

}  // namespace KOV
