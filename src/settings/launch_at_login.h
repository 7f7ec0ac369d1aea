// Start at login on Linux desktops: an XDG autostart entry "com.corvane.Zorvacontroller.desktop"
// in the user's autostart folder. The folder is given to the object so that tests can use their own.
#pragma once

#include <QString>

namespace KOV {

class LaunchAtLogin {
 public:
  // The user's autostart folder: the XDG config home + "/autostart".
  static QString DefaultFolder();

  explicit LaunchAtLogin(QString folder);

  QString EntryPath() const;
  // True when the autostart entry exists.
  bool IsEnabled() const;
  // Writes the entry that starts executablePath; failures leave things as they were, silently.
  void Enable(const QString& executablePath) const;
  // Deletes the entry; a missing entry is no error.
  void Disable() const;

  // The entry's text for the given executable.
  static QByteArray EntryText(const QString& executablePath);

 private:
  QString folder_;
};

}  // namespace KOV
