// What a killed process can leave next to the settings file: a lock file without a living owner
// (the toolkit would then wait 30 s at the next write) and the temporary files of writes that
// never finished. Removed once, before the settings file is first used.
#pragma once

#include <QString>
#include <QtGlobal>

namespace KOV {

// How old a lock without complete owner lines must be (by its modification time, either way)
// before it counts as left behind rather than being written.
constexpr qint64 kOwnerlessLockStaleMs = 5000;

// Removes "<ini>.lock" when it names a process of this machine that no longer exists, or lacks
// complete owner lines and is older than kOwnerlessLockStaleMs, and, while no other process holds
// the lock, the leftover temporary files "<ini>.XXXXXX".
void RemoveSettingsLeftovers(const QString& iniPath);

}  // namespace KOV
