// The envelope of one analytics event: its event and file property bags, merged into the one
// compact JSON text that the analytics library receives, plus the fixed event-name enum.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace KOV {

class EventProperties;

// The fixed event names reachable by number.
class TrackEventName {
 public:
  enum EventName : int {
    OpenApp = 0,
    AppCrashed = 1,
    CloseApp = 2,
  };

  explicit TrackEventName(EventName name = OpenApp) : name_(name) {}

  EventName name() const { return name_; }
  // "open_app", "app_crashed", "close_app"; "unknown_event" for any other value.
  static std::string ToString(EventName name);

 private:
  EventName name_;
};

class TrackEvent {
 public:
  TrackEvent() = default;

  // A null bag is stored as null.
  void setEventProperties(std::shared_ptr<EventProperties> properties);
  void setFileProperties(std::shared_ptr<EventProperties> properties);
  // A null name is ignored: the name already set stays.
  void setEventName(std::shared_ptr<TrackEventName> name);
  std::shared_ptr<TrackEventName> eventName() const { return eventName_; }

  // The event properties merged with the file properties (the latter win on equal keys), as
  // compact JSON with keys in byte order; "null" when neither bag holds anything, "" on failure.
  std::string serializeToJson() const;

  // Copies every member of the source object into the target, replacing members of the same key;
  // a null target becomes an object, a null source adds nothing. Throws on a non-object.
  static void mergeJsonObjects(const std::shared_ptr<nlohmann::json>& target,
                               const std::shared_ptr<nlohmann::json>& source);

 private:
  std::shared_ptr<EventProperties> fileProperties_;
  std::shared_ptr<EventProperties> eventProperties_;
  std::shared_ptr<TrackEventName> eventName_;
};

}  // namespace KOV
