#pragma once
// Removal of a kept package without holding up the calling thread: unlinking a file of hundreds of
// megabytes takes a while, so the file is renamed away at once and unlinked on a pool thread.

#include <QString>

namespace KOV {

// The path is free for a new file when this returns. What was there, and what an earlier call left
// behind when the application ended before its removal, is unlinked in the background.
void DiscardFileInBackground(const QString& path);

}  // namespace KOV
