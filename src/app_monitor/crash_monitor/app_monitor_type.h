// kiln::AppMonitorType: the kinds of application monitor; only the crash monitor does anything.
#pragma once

namespace kiln {

enum AppMonitorType : int {
  kAppMonitorCrash = 0,
};

}  // namespace kiln
