/*
 * Resolves a logical host to its base address, with the build settings as the default. In builds
 * with test seams, a table of overrides guarded by a mutex is consulted first, so a replacement
 * takes effect from the next lookup onwards and lasts until the table is cleared.
 */
#include "utilities/helper/cloud_hosts.h"

#include <QHash>
#include <QMutex>

namespace KOV {

namespace {

const char* BuiltIn(CloudHost host) {
  namespace B = BuildConfig;
  // Without a default case, compilers can warn when a new enumerator has no address here. A value
  // outside the enum falls through to the empty string.
  switch (host) {
    case CloudHost::SummaryTestCN: return B::kHostSummaryTestCN;
    case CloudHost::SummaryTestOther: return B::kHostSummaryTestOther;
    case CloudHost::SummaryPreRelease: return B::kHostSummaryPreRelease;
    case CloudHost::SummaryReleaseCN: return B::kHostSummaryReleaseCN;
    case CloudHost::SummaryReleaseUS: return B::kHostSummaryReleaseUS;
    case CloudHost::SummaryReleaseEU: return B::kHostSummaryReleaseEU;
    case CloudHost::ProductTest: return B::kHostProductTest;
    case CloudHost::ProductProd: return B::kHostProductProd;
    case CloudHost::OpenApiTest: return B::kHostOpenApiTest;
    case CloudHost::OpenApiPreRelease: return B::kHostOpenApiPreRelease;
    case CloudHost::OpenApiRelease: return B::kHostOpenApiRelease;
    case CloudHost::AccountWebTest: return B::kHostAccountWebTest;
    case CloudHost::AccountWebPreRelease: return B::kHostAccountWebPreRelease;
    case CloudHost::AccountWebRelease: return B::kHostAccountWebRelease;
    case CloudHost::Website: return B::kHostWebsite;
    case CloudHost::CrashCollector: return B::kHostCrashCollector;
  }
  return "";
}

#if KOV_TEST_SEAMS
QMutex g_overrideMutex;
QHash<int, QString> g_overrides;
#endif

}  // namespace

QString CloudHosts::Get(CloudHost host) {
#if KOV_TEST_SEAMS
  {
    QMutexLocker lock(&g_overrideMutex);
    const auto it = g_overrides.constFind(static_cast<int>(host));
    // The string is copied out while the lock is still held. Being in the table is what counts, so
    // even an empty override wins over the build setting.
    if (it != g_overrides.constEnd()) return *it;
  }
#endif
  return QString::fromUtf8(BuiltIn(host));
}

#if KOV_TEST_SEAMS
void CloudHosts::SetForTest(CloudHost host, const QString& base) {
  QMutexLocker lock(&g_overrideMutex);
  g_overrides.insert(static_cast<int>(host), base);
}

void CloudHosts::SetLoopbackPortForTest(CloudHost host, quint16 port) {
  // Takes no lock itself: SetForTest() locks the mutex, which is not recursive. Port 4443 gives an
  // address ending in ":4443".
  SetForTest(host, QStringLiteral("https://127.0.0.1:%1").arg(port));
}

void CloudHosts::ResetForTest() {
  QMutexLocker lock(&g_overrideMutex);
  g_overrides.clear();
}
#endif

}  // namespace KOV
