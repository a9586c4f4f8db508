/*
 * Keeps each secret as UTF-8 bytes in a hash keyed by the pair of service and account. One mutex
 * guards the items and the planned failures, and every public method takes it. Reading, saving and
 * removing ask takeFailure() first, so a planned failure is returned before the hash is looked at
 * or changed.
 */
#include "support/InMemoryKeychainStore.h"

#include <QStringDecoder>

// Call with m_mutex held: it takes no lock itself. A one-shot failure wins over the standing one
// and is used up by the call that gets it. After failAllWith(5) and failNextWith(7), the first
// call reports 7 and later ones 5.
std::optional<KeychainStoreError> InMemoryKeychainStore::takeFailure()
{
    if (m_failNext) {
        const qint32 status = *m_failNext;
        m_failNext.reset();
        return KeychainStoreError::unexpectedStatus(status);
    }
    if (m_failAll)
        return KeychainStoreError::unexpectedStatus(*m_failAll);
    return std::nullopt;
}

Expected<std::optional<QString>, KeychainStoreError> InMemoryKeychainStore::read(const QString &service,
                                                                                 const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (auto failure = takeFailure())
        return unexpected(*failure);
    const auto it = m_items.constFind({service, account});
    // An absent item is a successful read without a value, not an error.
    if (it == m_items.cend())
        return std::optional<QString>();
    // Stateless makes a character cut off at the end of the bytes an error instead of waiting for
    // more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(*it);
    if (decoder.hasError())
        return unexpected(KeychainStoreError::invalidData());
    return std::optional<QString>(text);
}

Expected<void, KeychainStoreError> InMemoryKeychainStore::save(const QString &value, const QString &service,
                                                               const QString &account, bool)
{
    QMutexLocker lock(&m_mutex);
    if (auto failure = takeFailure())
        return unexpected(*failure);
    m_items.insert({service, account}, value.toUtf8());
    return {};
}

Expected<void, KeychainStoreError> InMemoryKeychainStore::remove(const QString &service,
                                                                 const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (auto failure = takeFailure())
        return unexpected(*failure);
    // Unlike a read, removing an absent item is a failure.
    if (m_items.remove({service, account}) == 0)
        return unexpected(KeychainStoreError::unexpectedStatus(KeychainStatus::itemNotFound));
    return {};
}

void InMemoryKeychainStore::setRawBytes(const QString &service, const QString &account,
                                        const QByteArray &bytes)
{
    QMutexLocker lock(&m_mutex);
    // Skips takeFailure(), so a test can plant bytes without using up a planned failure.
    m_items.insert({service, account}, bytes);
}

void InMemoryKeychainStore::failAllWith(std::optional<qint32> status)
{
    QMutexLocker lock(&m_mutex);
    m_failAll = status;
}

void InMemoryKeychainStore::failNextWith(qint32 status)
{
    QMutexLocker lock(&m_mutex);
    m_failNext = status;
}

int InMemoryKeychainStore::itemCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}
