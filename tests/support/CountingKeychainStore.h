#pragma once

#include "Utilities/KeychainStore.h"

#include <QMutex>

#include <optional>

// Passes every call to another store and counts them; saves can be made to fail, to stand for a
// keyring that reads but refuses to write.
class CountingKeychainStore final : public KeychainStore {
public:
    explicit CountingKeychainStore(KeychainStore &inner) : m_inner(inner) {}

    Expected<std::optional<QString>, KeychainStoreError> read(const QString &service,
                                                              const QString &account) override;
    Expected<void, KeychainStoreError> save(const QString &value, const QString &service,
                                            const QString &account, bool thisDeviceOnly) override;
    Expected<void, KeychainStoreError> remove(const QString &service, const QString &account) override;

    void failSavesWith(std::optional<qint32> status);
    int reads() const;
    int saves() const; // attempts, failed ones included

private:
    KeychainStore &m_inner;
    mutable QMutex m_mutex;
    std::optional<qint32> m_saveFailure;
    int m_reads = 0;
    int m_saves = 0;
};
