/*
 * Builds the product-service base address, tests that an address is https with a host, and cuts
 * addresses down for the log.
 */
#include "modules/upgrade/upgrade_urls.h"

#include <QRegularExpression>
#include <QUrl>

#include "utilities/helper/cloud_hosts.h"

namespace KOV {

QString UpgradeUrls::ProductBase(bool production) {
  return CloudHosts::Get(production ? CloudHost::ProductProd : CloudHost::ProductTest) +
         QStringLiteral("/app/v1/common/");
}

bool UpgradeUrls::IsHttps(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

QString UpgradeUrls::ForLog(const QString& url) {
  const QUrl parsed(url);
  // Text that does not parse as an address still goes through the pattern-based removal.
  if (!parsed.isValid()) return ErrorTextForLog(url);
  return parsed.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

QString UpgradeUrls::ErrorTextForLog(const QString& text) {
  static const QRegularExpression query(QStringLiteral("([a-zA-Z][a-zA-Z0-9+.-]*://[^\\s?#]*)[?#]\\S*"));
  QString out = text;
  out.replace(query, QStringLiteral("\\1"));
  return out;
}

}  // namespace KOV
