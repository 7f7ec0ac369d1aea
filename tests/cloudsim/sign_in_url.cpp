/*
 * Percent-encodes the values, joins them into one query and base64-encodes the whole of it.
 */
#include "cloudsim/sign_in_url.h"

namespace cloudsim {

QByteArray signInCallbackUrl(const QByteArray& scheme, const QByteArray& token, const QByteArray& region,
                             const QByteArray& endpoint) {
  // A "/" in the endpoint becomes "%2F", then "%252F".
  const QByteArray query = "token=" + token.toPercentEncoding() + "&region=" + region.toPercentEncoding() +
                           "&endpoint=" + endpoint.toPercentEncoding().toPercentEncoding();
  return scheme + "://login?secret=" + query.toBase64();
}

}  // namespace cloudsim
