#pragma once

#include "Models/AIProfile.h"
#include "Storage/AIProfileKeyStorage.h"
#include "Utilities/KeychainStore.h"

#include <QString>
#include <QUuid>

#include <optional>

// API keys of AI profiles, one keyring item per profile: service "<bundle id>.ai-profile",
// account "keychain:api-key:<UPPER-CASE profile id>", the trimmed key as value. A profile's settings
// keep only "apiKeyRef", the account, once its key is stored.
//
// The account is always the profile's own, whatever "apiKeyRef" says: a copied or imported profile
// carrying another profile's reference must never read or overwrite that profile's key.
//
// Holds only a reference to the keychain; safe to call from any thread.
class AIProfileAPIKeyStore final : public AIProfileKeyStorage {
public:
    explicit AIProfileAPIKeyStore(KeychainStore &keychain = KeychainStore::system()) : m_keychain(keychain) {}

    // A non-blank "apiKey" is saved (trimmed) under the profile's own account; on success the
    // returned profile has "apiKeyRef" set to that account and no "apiKey". A blank or missing key,
    // or a keyring that refuses (logged), gives the profile back unchanged.
    AIProfile storingAPIKeyInKeychain(const AIProfile &profile) override;
    // The stored key when "apiKeyRef" names the profile's own account and the item holds a
    // non-blank value (returned as stored); else the trimmed plain "apiKey" when not blank; else none.
    std::optional<QString> storedAPIKey(const AIProfile &profile);
    // Deletes the item of the profile's own account; a missing item is success, any other failure
    // is logged.
    void deleteStoredAPIKey(const QUuid &profileID) override;

    // "<bundle id>.ai-profile", worked out once per process.
    static const QString &service();
    // "keychain:api-key:<UPPER-CASE id>".
    static QString account(const QUuid &profileID);

private:
    KeychainStore &m_keychain;
};
