// Start-up of the preloaded form: at hid_init the fixture reads its own environment
// (KOVSIM_SCENARIO: scenario file, KOVSIM_SOCKET: control socket path, KOVSIM_LOG: "-" for
// standard error or a file to append the event log to) and plugs the scenario's devices.
#pragma once

namespace kovsim::preload {

void boot();
void shutdown();

}  // namespace kovsim::preload
