// What a CloudServer starts with: the scenario it serves and the ports of hosts that must not
// move. Kept apart from cloud_server.h so that tests which only start a server with the built-in
// scenario do not compile the scenario's JSON types.
#pragma once

#include "cloudsim/logical_host.h"
#include "cloudsim/scenario.h"

#include <QtGlobal>

#include <map>

namespace cloudsim {

struct ServerOptions {
  Scenario scenario = Scenario::defaults();
  // Fixed ports for whole-application runs; hosts not listed get an ephemeral port.
  std::map<Host, quint16> fixedPorts;
};

}  // namespace cloudsim
