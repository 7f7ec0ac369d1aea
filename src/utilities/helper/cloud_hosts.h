// The one table of cloud host base addresses ("https://host", no trailing "/"), taken from the
// build settings. Test builds can point any logical host elsewhere (a local HTTPS server).
#pragma once

#include <QString>

#include "kov_build_config.h"

namespace KOV {

enum class CloudHost {
  SummaryTestCN,
  SummaryTestOther,
  SummaryPreRelease,
  SummaryReleaseCN,
  SummaryReleaseUS,
  SummaryReleaseEU,
  ProductTest,
  ProductProd,
  OpenApiTest,
  OpenApiPreRelease,
  OpenApiRelease,
  AccountWebTest,
  AccountWebPreRelease,
  AccountWebRelease,
  Website,
  CrashCollector,
};

class CloudHosts {
 public:
  CloudHosts() = delete;

  // Base address of a logical host; safe from any thread.
  static QString Get(CloudHost host);

#if KOV_TEST_SEAMS
  // Test only: replaces one host's base address, e.g. "https://127.0.0.1:4443".
  static void SetForTest(CloudHost host, const QString& base);
  // Test only: points one host at https://127.0.0.1:<port>.
  static void SetLoopbackPortForTest(CloudHost host, quint16 port);
  // Test only: back to the build settings for every host.
  static void ResetForTest();
#endif
};

}  // namespace KOV
