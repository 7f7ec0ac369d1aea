// Test access to the analytics library: every call with its arguments, and control over the
// event file that the build switch otherwise decides.
#pragma once

#include "kov_build_config.h"

#if KOV_TEST_SEAMS
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace applog {

struct Call {
  std::string function;           // for example "AppLog_onEvent"
  std::vector<std::string> args;  // texts as passed (a null pointer as ""), numbers in decimal
};

// Receives every call, on the caller's thread; an empty function stops the recording.
void SetCallHookForTest(std::function<void(const Call&)> hook);
// Overrides the build switch of the event file: 1 on, 0 off, -1 back to the build switch.
void SetFileLogForTest(int enabled);
// Size in bytes at which the event file is rotated; 0 restores the default.
void SetRotateLimitForTest(std::size_t bytes);
// The event file's name inside the database folder, and the name of its rotated predecessor.
std::string EventFileNameForTest();
std::string RotatedFileNameForTest();
// Forgets the configuration of earlier calls (database folder, ids, flags).
void ResetForTest();

}  // namespace applog
#endif
