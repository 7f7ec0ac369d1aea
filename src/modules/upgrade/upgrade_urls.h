// Address helpers of the upgrade network code: the product-service bases, the https rule for
// addresses taken from cloud replies, and address texts fit for the log (no query, no user info).
#pragma once

#include <QString>

namespace KOV {

class UpgradeUrls {
 public:
  UpgradeUrls() = delete;

  // Production or test base of the product service, ending in "/app/v1/common/".
  static QString ProductBase(bool production);
  // Whether an address from a cloud reply may be fetched: a valid https URL with a host.
  static bool IsHttps(const QString& url);
  // The address without query, fragment and user info (signed queries never reach the log).
  static QString ForLog(const QString& url);
  // A network error text with the query of every address in it removed.
  static QString ErrorTextForLog(const QString& text);
};

}  // namespace KOV
