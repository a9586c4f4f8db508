#pragma once

#include "Utilities/KeychainStore.h"

// Reads the secret of the item with the attributes "service" and "account" from the Secret
// Service, over a private session-bus connection of its own made and closed per call: usable from
// any thread, with or without a Qt application object. Locked items are reported as locked
// (keyringLocked), never unlocked; nothing is ever shown to the user.
Expected<std::optional<QString>, KeychainStoreError> lookUpSecretServiceItem(const QString &service,
                                                                             const QString &account);
