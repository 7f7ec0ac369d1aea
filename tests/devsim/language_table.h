// The device's languages: the four-byte code it reports and the display name the host sends
// back with command 58. Built in, or read from the language table file the host loads
// ("language_tab.json": one member per code with "language_descript" and "language").
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kovsim {

class LanguageTable {
 public:
  struct Entry {
    std::string code;  // "EN"
    std::string name;  // "English"
  };

  // The twenty languages of the device, in the device's order.
  static LanguageTable builtIn();
  // Throws std::runtime_error when the file cannot be read or has the wrong shape.
  static LanguageTable load(const std::string& path);

  std::optional<std::string> codeForName(const std::string& name) const;
  std::optional<std::string> nameForCode(const std::string& code) const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
};

}  // namespace kovsim
