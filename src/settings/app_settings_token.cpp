// The sign-in callback and the account token store of the settings object. The token itself
// lives in the credential store; "Token/PcToken" in the settings file is only read to take over
// a token that an earlier installation kept there. The store is read once (at start-up) and the
// token kept in memory, updated by every write and removal, so that no caller (reply handlers
// included) waits on a slow or locked keyring after start-up.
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

}  // namespace

void AppSettings::AnalyzeParameters(const QString& url) {
  try {
    SignInParameters parameters;
    if (!ParseSignInCallback(url, &parameters)) return;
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
    if (!credentialStore_->Write(parameters.token)) {
      LOG(ERROR) << "failed to store the account token, URL: " << CallbackUrlForLog(url).toStdString();
      restore();
      return;
    }
    tokenCache_ = parameters.token;
    tokenLoaded_ = true;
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
  if (settings_->contains(legacyKey)) {
    const QString legacy = settings_->value(legacyKey).toString();
    // The key goes only once the credential store holds its value; until then it is the token.
    if (!legacy.isEmpty() && !credentialStore_->Write(legacy)) {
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
  if (!credentialStore_->Write(token)) return;
  tokenCache_ = token;
  tokenLoaded_ = true;
}

void AppSettings::DelPcToken() {
  credentialStore_->Remove();
  // Signed out in this run whatever the store answered.
  tokenCache_.clear();
  tokenLoaded_ = true;
  if (settings_->contains(QLatin1String(kKeyLegacyToken))) {
    Remove(kKeyLegacyToken);
  }
}

QString AppSettings::GetRegion() const { return Read(kKeyRegion, QString()).toString(); }

void AppSettings::SetRegion(const QString& region) { Write(kKeyRegion, region); }

QString AppSettings::GetEndPoint() const { return Read(kKeyEndPoint, QString()).toString(); }

void AppSettings::SetEndPoint(const QString& endpoint) { Write(kKeyEndPoint, endpoint); }

bool AppSettings::EnablePcToken() const { return false; }

void AppSettings::ClearInvalidTokens() {}

}  // namespace KOV
