// Reads the sign-in callback URL that the browser hands back to the application: the base64
// "secret" query item holds a second query with the account token, region and endpoint.
#pragma once

#include <QString>

namespace KOV {

struct SignInParameters {
  QString token;
  QString region;
  QString endpoint;
};

// Parses the callback text. On failure logs the reason at ERROR (with the URL only up to its
// first "?", so that no secret reaches the log) and returns false, leaving *out untouched.
bool ParseSignInCallback(const QString& url, SignInParameters* out);

// The URL text before its first "?": the only part of a callback URL that may be logged.
QString CallbackUrlForLog(const QString& url);

}  // namespace KOV
