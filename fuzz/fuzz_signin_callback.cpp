// Fuzz target: the sign-in callback URL (ParseSignInCallback and the settings store's
// AnalyzeParameters, which stores the token). Byte 0 picks the form: even, the rest is the whole
// URL text; odd, the rest becomes the inner query of a well-formed callback
// ("zorva://login?secret=" + base64 of the rest), so that the decoding behind the secret is
// reached. Checks: a parsed token is never empty and holds no control character; the store
// holds the parsed token after a success and keeps the previous one after a failure; the logged
// form of the URL is the text before its first "?"; no log line holds the query or the token.
#include <QByteArray>
#include <QChar>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_app_support.h"
#include "fuzz_check.h"
#include "settings/app_settings.h"
#include "settings/base64.h"
#include "settings/sign_in_callback.h"

namespace {

const QString kPreviousToken = QStringLiteral("previous-token-7f3a");

bool HasControlCharacter(const QString& text) {
  for (const QChar ch : text) {
    if (ch.category() == QChar::Other_Control) return true;
  }
  return false;
}

// Texts of the parser's own log lines: a token made of them proves nothing about a leak.
bool InFixedTexts(const std::string& text) {
  static const char* const kTexts[] = {
      "Invalid URL received: ", "No secret parameter found in URL: ", "No token found in decoded parameters from URL: ",
      "Successfully parsed login parameters from URL", "failed to store the account token, URL: "};
  for (const char* fixed : kTexts) {
    if (std::string(fixed).find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzapp::StartApplication();
  fuzzapp::CaptureLog();
  if (size == 0) return 0;
  const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  QString url;
  if ((data[0] & 1) == 0) {
    url = QString::fromUtf8(rest);
  } else {
    const std::string secret =
        KOV::base64_encode(reinterpret_cast<const unsigned char*>(rest.constData()), static_cast<unsigned>(rest.size()));
    url = QStringLiteral("zorva://login?secret=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(secret)));
  }

  // The logged form.
  const QString shown = KOV::CallbackUrlForLog(url);
  FUZZ_CHECK(!shown.contains(QLatin1Char('?')));
  FUZZ_CHECK(url.startsWith(shown));

  KOV::AppSettings* settings = KOV::AppSettings::Singleton();
  settings->SetPcToken(kPreviousToken);
  // As after the sign-in page was opened: the return is examined, not refused unasked.
  settings->NoteSignInStarted();
  fuzzapp::TakeLog();

  KOV::SignInParameters parsed;
  const bool ok = KOV::ParseSignInCallback(url, &parsed);
  if (ok) {
    FUZZ_CHECK(!parsed.token.isEmpty());
    FUZZ_CHECK(!HasControlCharacter(parsed.token));
  }
  settings->AnalyzeParameters(url);
  const QString stored = settings->GetPcToken();
  FUZZ_CHECK(stored == (ok ? parsed.token : kPreviousToken));
  FUZZ_CHECK(!stored.isEmpty() && !HasControlCharacter(stored));

  const std::string log = fuzzapp::TakeLog();
  const qsizetype question = url.indexOf(QLatin1Char('?'));
  if (question >= 0 && question + 1 < url.size()) {
    FUZZ_CHECK(log.find(url.mid(question).toStdString()) == std::string::npos);
  }
  if (ok) {
    const std::string token = parsed.token.toStdString();
    if (token.size() >= 8 && !InFixedTexts(token) &&
        shown.toStdString().find(token) == std::string::npos) {
      FUZZ_CHECK(log.find(token) == std::string::npos);
    }
  }
  return 0;
}
