// The device simulator's control and observation interface for tests: plug simulated devices,
// drive the bus, tune links and faults, script the device, and read the decoded event log.
// The host side reaches the same devices through hidapi's C functions.
#pragma once

#include "device.h"
#include "device_model.h"
#include "device_state.h"
#include "event_log.h"
#include "heartbeat_encoder.h"
#include "kov_model.h"
#include "language_table.h"
#include "link_faults.h"
#include "link_options.h"
#include "reply_records.h"
#include "scenario.h"
#include "simulator.h"
#include "usb_volume.h"
