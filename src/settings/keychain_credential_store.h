// The credential store over QtKeychain (the desktop's Secret Service on Linux). The keychain jobs
// run on one process-wide worker thread with its own event loop (QtKeychain's job queue belongs to
// the thread that first uses it); the calling thread only waits on a condition variable, bounded
// in time, so no event is delivered to it during a call.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

#include "kov_build_config.h"

#include "settings/credential_store.h"

namespace KOV {

class KeychainCredentialStore : public CredentialStore {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{5000};

  // The store of the account token: service "com.corvane.Zorvacontroller", key "PcToken".
  static std::unique_ptr<KeychainCredentialStore> AccountTokenStore();

  KeychainCredentialStore(QString service, QString key, std::chrono::milliseconds timeout = kDefaultTimeout);

  ReadResult Read(QString* secret) override;
  WriteResult Write(const QString& secret) override;
  bool Remove() override;

#if KOV_TEST_SEAMS
  // Test builds: the worker thread runs block before any job asked for after this call, so that
  // while block waits, every call finds the keyring not answering, however the threads happen to
  // be scheduled; the jobs then run in turn once it returns.
  static void RunOnWorkerForTest(std::function<void()> block);
#endif

  struct Outcome;

 private:
  enum class Operation { Read, Write, Remove };
  Outcome Run(Operation operation, const QString& secret);

  QString service_;
  QString key_;
  std::chrono::milliseconds timeout_;
};

}  // namespace KOV
