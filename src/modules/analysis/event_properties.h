// The property bag of one analytics event: a shared JSON object that builders fill key by key
// and that the event envelope turns into the text handed to the analytics library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace KOV {

class EventProperties {
 public:
  // An empty bag holds the JSON null value; the first property turns it into an object.
  EventProperties();

  // Sets key to value; the last value added under a key wins. Keys are std::string or text
  // literals; values are std::string, text literals, int, float (widened to double), bool or a
  // vector of std::string. A property that cannot be stored is logged and left out.
  template <typename Key, typename Value>
  void AddProperty(const Key& key, const Value& value) {
    Store(std::string(key), value);
  }

  // The bag's JSON value, shared rather than copied.
  std::shared_ptr<nlohmann::json> GetProperties() const { return properties_; }

 private:
  void Store(const std::string& key, const std::string& value);
  void Store(const std::string& key, const char* value);
  void Store(const std::string& key, int value);
  void Store(const std::string& key, float value);
  void Store(const std::string& key, bool value);
  void Store(const std::string& key, const std::vector<std::string>& value);
  void Set(const std::string& key, nlohmann::json&& value);

  std::shared_ptr<nlohmann::json> properties_;
};

}  // namespace KOV
