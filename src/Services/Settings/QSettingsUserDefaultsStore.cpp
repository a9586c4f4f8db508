/*
 * Reads and writes byte values by key in the user's native QSettings file, syncing after each
 * write.
 */
#include "Services/Settings/QSettingsUserDefaultsStore.h"

#include "Utilities/AppLog.h"

QSettingsUserDefaultsStore::QSettingsUserDefaultsStore(const QString &organization,
                                                       const QString &application)
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, organization, application)
{
}

std::optional<QByteArray> QSettingsUserDefaultsStore::data(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    // An absent key yields an invalid QVariant, which keeps it distinct from a key stored with an
    // empty value.
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray();
}

void QSettingsUserDefaultsStore::setData(const QByteArray &bytes, const QString &key)
{
    m_settings.setValue(key, bytes);
    // Written at once, so a crash right after a change keeps it.
    m_settings.sync();
    // A failed write is only logged; the caller gets no result.
    if (m_settings.status() != QSettings::NoError)
        AppLog::error(AppLog::storage(), "Failed to write %1 to %2", key, m_settings.fileName());
}
