// The program's start-up, event loop and shutdown in their fixed order (the body of main).
#pragma once

namespace KOV {

// URL scheme of the sign-in return that the desktop hands to the program as an argument.
inline constexpr char kCallbackScheme[] = "corvane-zorva";

// Runs the program. Returns in a later launch that found a running instance (0, or 1 when what it
// had to forward did not arrive), 1 when the instance list cannot be used and -1 when the main
// window's resource is missing; otherwise the process ends itself after the event loop and does
// not return.
int RunApplication(int argc, char** argv);

}  // namespace KOV
