// An in-memory credential store for test builds: holds one secret and can be told to refuse
// reads, writes or removals, or to leave writes unanswered, so that callers' failure paths can be
// exercised without a keyring.
#pragma once

#include "kov_build_config.h"

#if KOV_TEST_SEAMS

#include <QString>
#include <optional>

#include "settings/credential_store.h"

namespace KOV {

class MemoryCredentialStore : public CredentialStore {
 public:
  ReadResult Read(QString* secret) override {
    ++reads;
    secret->clear();
    if (failReads) return ReadResult::Failed;
    if (!value) return ReadResult::NotFound;
    *secret = *value;
    return ReadResult::Found;
  }
  WriteResult Write(const QString& secret) override {
    ++writes;
    if (failWrites) return WriteResult::Refused;
    value = secret;
    // The secret lands all the same, as a keyring's late answer does.
    if (unansweredWrites) return WriteResult::Unanswered;
    return WriteResult::Stored;
  }
  bool Remove() override {
    ++removals;
    if (failRemovals) return false;
    value.reset();
    return true;
  }

  std::optional<QString> value;
  bool failReads = false;
  bool failWrites = false;
  bool unansweredWrites = false;
  bool failRemovals = false;
  int reads = 0;
  int writes = 0;
  int removals = 0;
};

}  // namespace KOV

#endif  // KOV_TEST_SEAMS
