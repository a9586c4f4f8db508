#pragma once

#include "Utilities/KeychainStore.h"

#include <QHash>
#include <QMutex>
#include <QPair>

// A KeychainStore in memory, with the Secret Service's three read outcomes. `failNextWith` and
// `failAllWith` make calls fail with a status, to stand for a locked or missing keyring.
class InMemoryKeychainStore final : public KeychainStore {
public:
    Expected<std::optional<QString>, KeychainStoreError> read(const QString &service,
                                                              const QString &account) override;
    Expected<void, KeychainStoreError> save(const QString &value, const QString &service,
                                            const QString &account, bool thisDeviceOnly) override;
    Expected<void, KeychainStoreError> remove(const QString &service, const QString &account) override;

    // Stores raw bytes, as another program might have; reading bytes that are not UTF-8 fails.
    void setRawBytes(const QString &service, const QString &account, const QByteArray &bytes);
    void failAllWith(std::optional<qint32> status);
    void failNextWith(qint32 status);
    int itemCount() const;

private:
    std::optional<KeychainStoreError> takeFailure();

    mutable QMutex m_mutex;
    QHash<QPair<QString, QString>, QByteArray> m_items;
    std::optional<qint32> m_failAll;
    std::optional<qint32> m_failNext;
};
