/*
 * Builds a list of language codes and display names, either from constants or from a JSON file,
 * and searches it in both directions. Both factories fill a local table and return it complete, so
 * a failed load throws and leaves no partial table behind. Lookups scan from the front and compare
 * exact text, so the first match wins.
 */
#include "language_table.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

namespace kovsim {

LanguageTable LanguageTable::builtIn() {
  LanguageTable t;
  t.entries_ = {{"EN", "English"},
                {"CN", "中文简体"},
                {"FR", "Français"},
                {"DE", "Deutsch"},
                {"ES", "Español"},
                {"NL", "Nederlands"},
                {"IT", "Italiano"},
                {"PL", "Polski"},
                {"PT", "Português"},
                {"RU", "Русский"},
                {"JA", "日本語"},
                {"KO", "한국어"},
                {"TC", "中文繁體"},
                {"AR", "العربية"},
                {"HI", "हिन्दी"},
                {"ID", "Bahasa Indonesia"},
                {"MS", "Bahasa Malaysia"},
                {"TH", "ไทย"},
                {"VI", "Tiếng Việt"},
                {"TR", "Türkçe"}};
  return t;
}

LanguageTable LanguageTable::load(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("language table: cannot read " + path);
  // ordered_json keeps the members in file order; the default json type would sort them by code.
  nlohmann::ordered_json json;
  try {
    in >> json;
  } catch (const nlohmann::json::exception& e) {
    // Parser errors are rethrown as std::runtime_error, so callers have one exception type to
    // handle.
    throw std::runtime_error("language table: " + path + ": " + e.what());
  }
  if (!json.is_object()) throw std::runtime_error("language table: " + path + " is not an object");
  LanguageTable t;
  for (const auto& [code, value] : json.items()) {
    // The order of the tests matters: at() is reached only once the value is known to be an object
    // with that member.
    if (!value.is_object() || !value.contains("language_descript") || !value.at("language_descript").is_string()) {
      throw std::runtime_error("language table: entry " + code + " has no \"language_descript\" text");
    }
    t.entries_.push_back({code, value.at("language_descript").get<std::string>()});
  }
  return t;
}

std::optional<std::string> LanguageTable::codeForName(const std::string& name) const {
  for (const auto& e : entries_) {
    if (e.name == name) return e.code;
  }
  // An unknown name gives an empty optional, not an exception; case differences count as unknown.
  return std::nullopt;
}

std::optional<std::string> LanguageTable::nameForCode(const std::string& code) const {
  for (const auto& e : entries_) {
    if (e.code == code) return e.name;
  }
  return std::nullopt;
}

}  // namespace kovsim
