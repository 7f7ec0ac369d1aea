// The protected store of the account token: a small read/write/remove interface so that the
// settings object does not depend on the platform keyring directly (tests install an in-memory one).
#pragma once

#include <QString>

namespace KOV {

class CredentialStore {
 public:
  enum class ReadResult { Found, NotFound, Failed };
  // Refused: the store answered that it did not take the secret (locked, access refused), so the
  // entry is as it was. Unanswered: no answer in time; the write may still happen later.
  enum class WriteResult { Stored, Refused, Unanswered };

  virtual ~CredentialStore() = default;

  // Reads the stored secret into *secret; *secret is left empty unless the result is Found.
  virtual ReadResult Read(QString* secret) = 0;
  // Stores the secret, replacing any earlier one; Stored once the store has confirmed the write.
  virtual WriteResult Write(const QString& secret) = 0;
  // Removes the entry; true when it is gone afterwards (a missing entry counts as removed).
  virtual bool Remove() = 0;
};

}  // namespace KOV
