// Test support for the upgrade network code: the local HTTPS cloud with the product service's two
// bases pointed at, the settings the requests read, and a listing of a folder tree.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <memory>

#include "cloudsim/cloud_server.h"
#include "settings/app_settings.h"
#include "utilities/helper/cloud_hosts.h"

namespace upgradetest {

// Trust, a started server and the product hosts pointed at it; for initTestCase.
inline std::unique_ptr<cloudsim::CloudServer> StartCloud() {
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
  QCoreApplication::setApplicationName(QStringLiteral("Corvane Zorva Controller"));
  cloudsim::CloudServer::installTrust();
  auto server = std::make_unique<cloudsim::CloudServer>();
  if (!server->start()) {
    qWarning("%s", qPrintable(server->errorString()));
    return nullptr;
  }
  KOV::CloudHosts::SetLoopbackPortForTest(KOV::CloudHost::ProductProd, server->port(cloudsim::Host::ProductProd));
  KOV::CloudHosts::SetLoopbackPortForTest(KOV::CloudHost::ProductTest, server->port(cloudsim::Host::ProductTest));
  return server;
}

// Every file and folder below root, relative to it, sorted; folders end in "/".
inline QStringList TreeListing(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  const QDir base(root);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    out << base.relativeFilePath(path) + (info.isDir() && !info.isSymLink() ? QStringLiteral("/") : QString());
  }
  out.sort();
  return out;
}

// Releases replies and timers whose deletion was deferred.
inline void FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

}  // namespace upgradetest
