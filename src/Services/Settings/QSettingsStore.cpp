#include "Services/Settings/QSettingsStore.h"

#include "Utilities/AppLog.h"
#include "Utilities/OwnerOnlyAccess.h"

#include <QFileInfo>

namespace {

void report(const Expected<void, FileError> &done)
{
    if (!done)
        AppLog::error(AppLog::storage(), "%1", done.error().description());
}

} // namespace

QSettingsStore::QSettingsStore(const QString &organization, const QString &application)
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, organization, application)
{
    // The settings name the user's folders, files and choices: their folder and file are the
    // user's alone, also when an earlier version made them wider. The folder is made private
    // before QSettings first writes into it.
    const QString file = m_settings.fileName();
    const QString folder = QFileInfo(file).absolutePath();
    report(OwnerOnlyAccess::ensurePrivateFolder(folder));
    report(OwnerOnlyAccess::restrict(folder));
    report(OwnerOnlyAccess::restrict(file));
}

std::optional<QByteArray> QSettingsStore::data(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    return value.toByteArray();
}

void QSettingsStore::setData(const QByteArray &bytes, const QString &key)
{
    m_settings.setValue(key, bytes);
    // Written at once, so a crash right after a change keeps it.
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        AppLog::error(AppLog::storage(), "Failed to write %1 to %2", key, m_settings.fileName());
    // QSettings makes a new file under the umask, and keeps the mode of the file it replaces.
    report(OwnerOnlyAccess::restrict(m_settings.fileName()));
}
