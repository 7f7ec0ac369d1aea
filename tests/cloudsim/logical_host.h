// The logical cloud hosts the fixture serves, one listener (one port) each, so that a test can
// see which host a request reached.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace cloudsim {

enum class Host {
  SummaryTestCn,
  SummaryTestOther,
  SummaryPreRelease,
  SummaryReleaseCn,
  SummaryReleaseUs,
  SummaryReleaseEu,
  OpenApiTest,
  OpenApiPreRelease,
  OpenApiRelease,
  ProductProd,
  ProductTest,
  Storage,    // signed-URL uploads ("/oss/..."), the avatar picture, the membership page
  Crash,      // crash collector
  Untrusted,  // certificate from a CA that the client does not trust
};

enum class HostKind { Summary, OpenApi, Product, Storage, Crash, Untrusted };

QList<Host> allHosts();
HostKind kindOf(Host host);
// Short stable name, e.g. "summary-release-eu"; used in the request log and tests/cloudsim/README.md.
QByteArray hostName(Host host);
std::optional<Host> hostFromName(const QByteArray& name);

}  // namespace cloudsim
