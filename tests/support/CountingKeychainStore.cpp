/*
 * Forwards keychain calls to a wrapped store, counting reads and saves on the way and optionally
 * failing saves before they reach it. The mutex covers only the counters and the chosen failure,
 * so a slow inner call never holds up a thread asking for the counts.
 */
#include "support/CountingKeychainStore.h"

Expected<std::optional<QString>, KeychainStoreError> CountingKeychainStore::read(const QString &service,
                                                                                 const QString &account)
{
    {
        QMutexLocker lock(&m_mutex);
        ++m_reads;
    }
    return m_inner.read(service, account);
}

Expected<void, KeychainStoreError> CountingKeychainStore::save(const QString &value, const QString &service,
                                                               const QString &account, bool thisDeviceOnly)
{
    // Copied out under the lock, so one save decides by a single value even if failSavesWith runs
    // meanwhile.
    std::optional<qint32> failure;
    {
        QMutexLocker lock(&m_mutex);
        ++m_saves;
        failure = m_saveFailure;
    }
    if (failure)
        return unexpected(KeychainStoreError::unexpectedStatus(*failure));
    return m_inner.save(value, service, account, thisDeviceOnly);
}

Expected<void, KeychainStoreError> CountingKeychainStore::remove(const QString &service,
                                                                 const QString &account)
{
    return m_inner.remove(service, account);
}

void CountingKeychainStore::failSavesWith(std::optional<qint32> status)
{
    QMutexLocker lock(&m_mutex);
    // Stays in force for every later save until nullopt is passed, which lets saves through again.
    m_saveFailure = status;
}

int CountingKeychainStore::reads() const
{
    QMutexLocker lock(&m_mutex);
    return m_reads;
}

int CountingKeychainStore::saves() const
{
    QMutexLocker lock(&m_mutex);
    return m_saves;
}
