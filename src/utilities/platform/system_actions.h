// Asking the system to restart the computer. The desktop offers this to no application here, so
// the request goes to the outside-action interface, which refuses it with a warning.
#pragma once

#include <cstdint>

// The four-character code of the restart event, "rrst".
inline constexpr uint32_t kRestartEventId =
    (uint32_t{'r'} << 24) | (uint32_t{'r'} << 16) | (uint32_t{'s'} << 8) | uint32_t{'t'};

// Sends a system event of the core class; 0 when it was sent, -1 when it is not supported.
int SendAppleEventToSystemProcess(uint32_t eventId);
// Asks the system to restart the computer; the status of SendAppleEventToSystemProcess.
int rebootComptuter();
