// Test support: a credential store that notes whether a popup menu was open when a token was
// written (a sign-in return must close the menu before it waits for the keyring).
#pragma once

#include <QApplication>

#include "settings/memory_credential_store.h"

class MenuWatchingStore : public KOV::MemoryCredentialStore {
 public:
  WriteResult Write(const QString& secret) override {
    menuOpenAtWrite = QApplication::activePopupWidget() != nullptr;
    return MemoryCredentialStore::Write(secret);
  }
  bool menuOpenAtWrite = false;
};
