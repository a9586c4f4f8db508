#pragma once

#include "Utilities/Expected.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// Status numbers of keychain failures, as messages and logs have always shown them. The Secret
// Service layer maps its failures onto them (see SecretServiceKeychainStore.cpp).
namespace KeychainStatus {
inline constexpr qint32 success = 0;
inline constexpr qint32 userCanceled = -128;      // the user dismissed an unlock prompt
inline constexpr qint32 noSecretService = -25291; // no Secret Service, no bus, no collection
inline constexpr qint32 accessDenied = -25293;    // access denied by the service
inline constexpr qint32 itemNotFound = -25300;    // no such item (never an error for read/save)
inline constexpr qint32 keyringLocked = -25308;   // the keyring is locked and cannot be unlocked
inline constexpr qint32 otherFailure = -26276;    // anything else
} // namespace KeychainStatus

struct KeychainStoreError {
    enum class Kind { unexpectedStatus, invalidData };

    Kind kind = Kind::unexpectedStatus;
    qint32 status = 0;

    static KeychainStoreError unexpectedStatus(qint32 status) { return {Kind::unexpectedStatus, status}; }
    static KeychainStoreError invalidData() { return {Kind::invalidData, 0}; }

    QString description() const;
    bool operator==(const KeychainStoreError &) const = default;
};

// Short secret texts kept as generic-password items named by (service, account).
// Reading has three distinct outcomes: the text, nothing (the service answered that no such item
// exists), or an error (no service, locked, denied, broken data). Implementations keep no state
// that needs protecting and may be called from any thread.
class KeychainStore {
public:
    virtual ~KeychainStore() = default;

    // The stored text exactly as saved (no trimming), or nothing when there is no such item.
    virtual Expected<std::optional<QString>, KeychainStoreError> read(const QString &service,
                                                                      const QString &account) = 0;
    // Replaces the value of an existing item or adds a new one. `thisDeviceOnly` has no meaning for
    // the Secret Service, whose items never leave the machine; it is accepted and ignored.
    virtual Expected<void, KeychainStoreError> save(const QString &value, const QString &service,
                                                    const QString &account, bool thisDeviceOnly) = 0;
    // Deletes the item. A missing item fails with status itemNotFound, which callers may accept.
    virtual Expected<void, KeychainStoreError> remove(const QString &service, const QString &account) = 0;

    // The user's Secret Service.
    static KeychainStore &system();
};
