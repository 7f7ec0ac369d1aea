// Looks for the scenario's secrets in a program's log text: the user token, every device's bind
// key (also its first 16 bytes, the link key), device token and unbind token, and the query
// markers of signed storage URLs. Tests assert that the list comes back empty.
#pragma once

#include "cloudsim/scenario.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

namespace cloudsim {

// Names of the secrets found (for example "user token", "bindKey of KOVA12345", "Signature=");
// `extra` adds further texts that must not appear.
QStringList findSecrets(const QByteArray& logText, const Scenario& scenario, const QByteArrayList& extra = {});

}  // namespace cloudsim
