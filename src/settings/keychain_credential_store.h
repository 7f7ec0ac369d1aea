// The credential store over QtKeychain (the desktop's Secret Service on Linux). Every call runs a
// keychain job to its end in a local event loop on the calling (GUI) thread, bounded in time.
#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "settings/credential_store.h"

namespace KOV {

class KeychainCredentialStore : public CredentialStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  // The store of the account token: service "com.corvane.Zorvacontroller", key "PcToken".
  static std::unique_ptr<KeychainCredentialStore> AccountTokenStore();

  KeychainCredentialStore(QString service, QString key, std::chrono::milliseconds timeout = kDefaultTimeout);

  ReadResult Read(QString* secret) override;
  bool Write(const QString& secret) override;
  bool Remove() override;

 private:
  QString service_;
  QString key_;
  std::chrono::milliseconds timeout_;
};

}  // namespace KOV
