/*
 * Turns a keychain failure into message text and gives out the process's one Secret Service store.
 */
#include "Utilities/KeychainStore.h"

#include "Utilities/linux/SecretServiceKeychainStore.h"

QString KeychainStoreError::description() const
{
    switch (kind) {
    case Kind::invalidData:
        return QStringLiteral("Keychain item data was not valid UTF-8.");
    case Kind::unexpectedStatus:
        break;
    }
    return QStringLiteral("Keychain operation failed with status %1.").arg(status);
}

KeychainStore &KeychainStore::system()
{
    // Built on the first call, and only once even when threads race.
    static SecretServiceKeychainStore store;
    return store;
}
