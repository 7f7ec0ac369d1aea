// Builds the sign-in callback URL the account web site hands to the program:
// <scheme>://login?secret=<base64 of "token=T&region=R&endpoint=E">, the endpoint percent-encoded
// twice (the program decodes it once more after reading the query).
#pragma once

#include <QByteArray>

namespace cloudsim {

QByteArray signInCallbackUrl(const QByteArray& scheme, const QByteArray& token, const QByteArray& region,
                             const QByteArray& endpoint);

}  // namespace cloudsim
