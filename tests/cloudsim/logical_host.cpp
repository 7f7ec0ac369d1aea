/*
 * Holds one table that ties each logical host to its kind and name, and answers every query by
 * scanning it. The table order is also the order in which allHosts() lists the hosts. A value
 * added to the Host enum needs a row here, because a lookup without a match does not fail but
 * falls back to the first row.
 */
#include "cloudsim/logical_host.h"

namespace cloudsim {
namespace {

struct HostEntry {
  Host host;
  HostKind kind;
  const char* name;
};

constexpr HostEntry kHosts[] = {
    {Host::SummaryTestCn, HostKind::Summary, "summary-test-cn"},
    {Host::SummaryTestOther, HostKind::Summary, "summary-test"},
    {Host::SummaryPreRelease, HostKind::Summary, "summary-prerelease"},
    {Host::SummaryReleaseCn, HostKind::Summary, "summary-release-cn"},
    {Host::SummaryReleaseUs, HostKind::Summary, "summary-release-us"},
    {Host::SummaryReleaseEu, HostKind::Summary, "summary-release-eu"},
    {Host::OpenApiTest, HostKind::OpenApi, "openapi-test"},
    {Host::OpenApiPreRelease, HostKind::OpenApi, "openapi-prerelease"},
    {Host::OpenApiRelease, HostKind::OpenApi, "openapi-release"},
    {Host::ProductProd, HostKind::Product, "product-prod"},
    {Host::ProductTest, HostKind::Product, "product-test"},
    {Host::Storage, HostKind::Storage, "storage"},
    {Host::Crash, HostKind::Crash, "crash"},
    {Host::Untrusted, HostKind::Untrusted, "untrusted"},
};

const HostEntry& entry(Host host) {
  for (const HostEntry& e : kHosts) {
    if (e.host == host) return e;
  }
  // A Host value without a row would therefore be reported as "summary-test-cn" of kind Summary.
  return kHosts[0];
}

}  // namespace

QList<Host> allHosts() {
  QList<Host> hosts;
  for (const HostEntry& e : kHosts) hosts.append(e.host);
  return hosts;
}

HostKind kindOf(Host host) { return entry(host).kind; }

QByteArray hostName(Host host) { return entry(host).name; }

std::optional<Host> hostFromName(const QByteArray& name) {
  for (const HostEntry& e : kHosts) {
    // Compares whole names and minds case: "summary-test" does not hit the "summary-test-cn" row,
    // and "Storage" yields nullopt.
    if (name == e.name) return e.host;
  }
  return std::nullopt;
}

}  // namespace cloudsim
