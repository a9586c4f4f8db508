#pragma once

#include "Utilities/KeychainStore.h"

// KeychainStore over the freedesktop Secret Service (GNOME Keyring, KWallet). Items carry the
// attributes "service" and "account". Reads go straight over D-Bus (SecretServiceLookup); saving
// and removing, which may unlock and prompt, go through libsecret's synchronous calls.
class SecretServiceKeychainStore final : public KeychainStore {
public:
    Expected<std::optional<QString>, KeychainStoreError> read(const QString &service,
                                                              const QString &account) override;
    Expected<void, KeychainStoreError> save(const QString &value, const QString &service,
                                            const QString &account, bool thisDeviceOnly) override;
    Expected<void, KeychainStoreError> remove(const QString &service, const QString &account) override;
};
