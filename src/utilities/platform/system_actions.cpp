/*
 * Passes the one event code it knows, restart, to the outside-action interface; other codes are
 * logged and answered with -1.
 */
#include "utilities/platform/system_actions.h"

#include "utilities/log/llog.h"
#include "utilities/platform/outside_actions.h"

int SendAppleEventToSystemProcess(uint32_t eventId) {
  if (eventId == kRestartEventId) return KOV::OutsideActions::instance().rebootComputer();
  LOG(WARNING) << "computer restart is not supported on this platform";
  return -1;
}

int rebootComptuter() { return SendAppleEventToSystemProcess(kRestartEventId); }
