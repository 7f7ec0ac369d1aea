// What a killed process can leave next to the settings file: a lock file without a living owner
// (the toolkit would then wait 30 s at the next write) and the temporary files of writes that
// never finished. Removed once, before the settings file is first used.
#pragma once

#include <QString>

namespace KOV {

// Removes "<ini>.lock" when it names no owner or a process that no longer exists, and, while no
// other process holds the lock, the leftover temporary files "<ini>.XXXXXX".
void RemoveSettingsLeftovers(const QString& iniPath);

}  // namespace KOV
