// The sign-in callback and the account token store of the settings object. The token itself
// lives in the credential store; "Token/PcToken" in the settings file is only read to take over
// a token that an earlier installation kept there. The store is read once (at start-up) and the
// token kept in memory, updated by every write and removal, so that no caller (reply handlers
// included) waits on a slow or locked keyring after start-up.
//
// Any web page can open the sign-in scheme, so a return is taken only shortly after this program
// opened the sign-in page itself, and only once. A sign-out that the credential store did not
// confirm, and a sign-in whose token write it did not answer, leave a mark in the settings file:
// whatever the store holds is not used until a removal succeeds or a new sign-in replaces it.
#include <exception>

#include "settings/app_settings.h"
#include "settings/credential_store.h"
#include "settings/sign_in_callback.h"
#include "utilities/log/llog.h"

namespace KOV {
namespace {

constexpr char kKeyLegacyToken[] = "Token/PcToken";
constexpr char kKeyRegion[] = "General/Region";
constexpr char kKeyEndPoint[] = "General/EndPoint";
// When this program last opened the sign-in page: milliseconds since the epoch, a plain number.
constexpr char kKeySignInStarted[] = "SignIn/PageOpenedAt";
// A sign-out whose removal from the credential store was not confirmed.
constexpr char kKeyRemovalPending[] = "SignIn/TokenRemovalPending";

}  // namespace

void AppSettings::NoteSignInStarted() {
  if (!Write(kKeySignInStarted, clock_())) {
    LOG(ERROR) << "failed to note the start of a sign-in: its return will be refused";
  }
}

bool AppSettings::SignInReturnExpected(const QString& url, qint64* started) {
  const std::string shown = CallbackUrlForLog(url).toStdString();
  bool known = false;
  *started = Read(kKeySignInStarted, QVariant()).toLongLong(&known);
  if (!known) {
    LOG(ERROR) << "Sign-in return refused: no sign-in was started from this program, URL: " << shown;
    return false;
  }
  const qint64 elapsed = clock_() - *started;
  if (elapsed < 0 || elapsed > kSignInReturnWindowMs) {
    LOG(ERROR) << "Sign-in return refused: the sign-in page was opened " << elapsed / 1000
               << " s before it, URL: " << shown;
    // Such a mark serves no return any more. One from the future (the page was opened while the
    // clock was ahead) would take a return that nobody asked for once the clock has passed it.
    if (!Remove(kKeySignInStarted)) LOG(ERROR) << "failed to clear the refused sign-in, URL: " << shown;
    return false;
  }
  return true;
}

void AppSettings::AnalyzeParameters(const QString& url) {
  try {
    qint64 started = 0;
    if (!SignInReturnExpected(url, &started)) {
      emit signInReturnRefused();
      return;
    }
    SignInParameters parameters;
    if (!ParseSignInCallback(url, &parameters)) return;
    // Taken once: the mark goes before anything is stored, and when it cannot go nothing is.
    if (!Remove(kKeySignInStarted)) {
      LOG(ERROR) << "failed to clear the started sign-in, URL: " << CallbackUrlForLog(url).toStdString();
      return;
    }
    if (TokenRemovalPending()) RetryTokenRemoval();
    // Applied whole or not at all: a token with the region of an earlier sign-in would reach the
    // wrong host. Region and endpoint go first; the token only once they are in the file.
    const QString oldRegion = GetRegion();
    const QString oldEndPoint = GetEndPoint();
    const auto restore = [this, &oldRegion, &oldEndPoint] {
      Write(kKeyRegion, oldRegion);
      Write(kKeyEndPoint, oldEndPoint);
    };
    if (!Write(kKeyRegion, parameters.region) || !Write(kKeyEndPoint, parameters.endpoint)) {
      LOG(ERROR) << "failed to store the sign-in region, URL: " << CallbackUrlForLog(url).toStdString();
      restore();
      return;
    }
    // The mark goes in first, as at a sign-out: a write that hangs until the process ends still
    // leaves it, and the entry it may have written is not used.
    const bool removalPending = TokenRemovalPending();
    if (!removalPending) Write(kKeyRemovalPending, true);
    const CredentialStore::WriteResult written = credentialStore_->Write(parameters.token);
    if (written != CredentialStore::WriteResult::Stored) {
      LOG(ERROR) << "failed to store the account token, URL: " << CallbackUrlForLog(url).toStdString();
      restore();
      if (written == CredentialStore::WriteResult::Unanswered) {
        LOG(ERROR) << "the credential store may still write the account token: the entry is not used until it "
                      "has been removed";
      } else if (!removalPending) {
        Remove(kKeyRemovalPending);  // the store kept the entry as it was
      }
      // The same return may come again once the store takes the token.
      if (!Write(kKeySignInStarted, started)) {
        LOG(ERROR) << "failed to keep the started sign-in, URL: " << CallbackUrlForLog(url).toStdString();
      }
      emit signInNotStored();
      return;
    }
    tokenCache_ = parameters.token;
    tokenLoaded_ = true;
    ForgetPendingRemoval();
    emit NotificationLogged();
  } catch (const std::exception& e) {
    LOG(ERROR) << "Exception during parameter parsing: " << e.what()
               << ", URL: " << CallbackUrlForLog(url).toStdString();
  } catch (...) {
    LOG(ERROR) << "Unknown exception during parameter parsing, URL: " << CallbackUrlForLog(url).toStdString();
  }
}

void AppSettings::LoadPcToken() {
  tokenCache_ = ReadPcTokenFromStore();
  tokenLoaded_ = true;
}

QString AppSettings::GetPcToken() {
  if (!tokenLoaded_) LoadPcToken();
  return tokenCache_;
}

QString AppSettings::ReadPcTokenFromStore() {
  const QString legacyKey = QLatin1String(kKeyLegacyToken);
  if (TokenRemovalPending()) {
    // Whatever is stored belongs to an account that was signed out.
    if (settings_->contains(legacyKey)) Remove(kKeyLegacyToken);
    if (!RetryTokenRemoval()) LOG(WARNING) << "the stored account token is not used: it was signed out";
    return QString();
  }
  if (settings_->contains(legacyKey)) {
    const QString legacy = settings_->value(legacyKey).toString();
    // The key goes only once the credential store holds its value; until then it is the token.
    if (!legacy.isEmpty() && credentialStore_->Write(legacy) != CredentialStore::WriteResult::Stored) {
      LOG(ERROR) << "failed to move the stored account token into the credential store";
      return legacy;
    }
    Remove(kKeyLegacyToken);
  }
  QString token;
  if (credentialStore_->Read(&token) != CredentialStore::ReadResult::Found) return QString();
  return token;
}

void AppSettings::SetPcToken(const QString& token) {
  if (credentialStore_->Write(token) != CredentialStore::WriteResult::Stored) return;
  tokenCache_ = token;
  tokenLoaded_ = true;
  ForgetPendingRemoval();
}

bool AppSettings::DelPcToken() {
  // Signed out in this run whatever the store answers.
  tokenCache_.clear();
  tokenLoaded_ = true;
  if (settings_->contains(QLatin1String(kKeyLegacyToken))) {
    Remove(kKeyLegacyToken);
  }
  // The mark goes in first: a removal that hangs until the process ends still leaves it.
  if (!TokenRemovalPending()) Write(kKeyRemovalPending, true);
  if (!credentialStore_->Remove()) {
    LOG(ERROR) << "the account token could not be removed from the credential store; it is not used again";
    return false;
  }
  Remove(kKeyRemovalPending);
  return true;
}

bool AppSettings::TokenRemovalPending() const { return Read(kKeyRemovalPending, false).toBool(); }

bool AppSettings::RetryTokenRemoval() {
  if (!credentialStore_->Remove()) {
    LOG(ERROR) << "the account token of an earlier sign-out still could not be removed from the credential store";
    return false;
  }
  LOG(INFO) << "the account token of an earlier sign-out was removed from the credential store";
  Remove(kKeyRemovalPending);
  return true;
}

void AppSettings::ForgetPendingRemoval() {
  if (TokenRemovalPending()) Remove(kKeyRemovalPending);
}

QString AppSettings::GetRegion() const { return Read(kKeyRegion, QString()).toString(); }

void AppSettings::SetRegion(const QString& region) { Write(kKeyRegion, region); }

QString AppSettings::GetEndPoint() const { return Read(kKeyEndPoint, QString()).toString(); }

void AppSettings::SetEndPoint(const QString& endpoint) { Write(kKeyEndPoint, endpoint); }

bool AppSettings::EnablePcToken() const { return false; }

void AppSettings::ClearInvalidTokens() {}

}  // namespace KOV
