/*
 * Unwraps the sign-in callback in two layers: the outer query yields a base64 text, and its
 * decoded bytes are read as a second query with the values. Log lines use only a form of the URL
 * cut at the first question mark, prepared before any parsing. The values gather in a local
 * result, which reaches the caller only after the token has passed its checks.
 */
#include "settings/sign_in_callback.h"

#include <QUrl>
#include <QUrlQuery>

#include <string>
#include <vector>

#include "settings/base64.h"
#include "utilities/log/llog.h"

namespace KOV {
namespace {

// A token travels as an HTTP header value later on: control characters (C0, DEL and C1) make it
// unusable.
bool HasControlCharacter(const QString& text) {
  for (const QChar ch : text) {
    if (ch.category() == QChar::Other_Control) return true;
  }
  return false;
}

}  // namespace

QString CallbackUrlForLog(const QString& url) {
  const qsizetype question = url.indexOf(QLatin1Char('?'));
  return question < 0 ? url : url.left(question);
}

bool ParseSignInCallback(const QString& url, SignInParameters* out) {
  const std::string shown = CallbackUrlForLog(url).toStdString();

  const QUrl parsed(url, QUrl::TolerantMode);
  if (!parsed.isValid()) {
    LOG(ERROR) << "Invalid URL received: " << shown;
    return false;
  }

  const QString secret = QUrlQuery(parsed).queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
  if (secret.isEmpty()) {
    LOG(ERROR) << "No secret parameter found in URL: " << shown;
    return false;
  }

  const std::vector<unsigned char> bytes = base64_decode(secret.toUtf8().toStdString());
  const QString decoded =
      QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));

  // With the question mark in front, QUrl takes a text such as token=a&region=b as a query;
  // without it the text would be read as a path.
  const QUrlQuery inner(QUrl(QLatin1Char('?') + decoded, QUrl::TolerantMode));
  SignInParameters result;
  result.token = inner.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  result.region = inner.queryItemValue(QStringLiteral("region"), QUrl::FullyDecoded);
  result.endpoint = inner.queryItemValue(QStringLiteral("endpoint"), QUrl::FullyDecoded);

  // Only the token is required: an empty region or endpoint still succeeds.
  if (result.token.isEmpty() || HasControlCharacter(result.token)) {
    LOG(ERROR) << "No token found in decoded parameters from URL: " << shown;
    return false;
  }
  // For example, a%252Fb was read as a%2Fb above and becomes a/b here.
  if (!result.endpoint.isEmpty()) {
    // The endpoint arrives percent-encoded twice: undo the second layer too.
    result.endpoint = QUrl::fromPercentEncoding(result.endpoint.toUtf8());
  }

  LOG(INFO) << "Successfully parsed login parameters from URL";
  *out = std::move(result);
  return true;
}

}  // namespace KOV
