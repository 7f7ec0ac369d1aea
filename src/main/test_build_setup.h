// Whole-application test builds only: points every cloud host at the local cloud's fixed ports,
// trusts the CA that the run's local cloud wrote into the runtime folder (see kov_app_config.h),
// keeps the account token in the desktop keyring of the session, and routes every outside action
// to the recorder, which writes one log line per action; the wait for the device's volume is
// shorter (KOV_TEST_VOLUME_LOOKUP_LIMIT_MS).
#pragma once

#include "kov_build_config.h"

namespace KOV {

#if KOV_TEST_SEAMS
// Called by RunApplication right after the application object exists.
void PrepareTestBuild();
#endif

}  // namespace KOV
