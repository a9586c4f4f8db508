/*
 * Loads the settings record from the store, holds it in memory and writes it back as JSON after
 * each change. Both constructors go through load(), which decodes the stored bytes, falls back to
 * defaults when there are none or they cannot be read, and limits the result. Later changes pass
 * through setSettings(), which updates memory, tells observers and then saves. A flag set by
 * load() and cleared by save() lets saveCorrections() skip needless writes.
 */
#include "Services/Settings/SettingsService.h"

#include "Services/Settings/SettingsStore.h"
#include "Utilities/AppLog.h"
#include "Utilities/LoginItem.h"

#include <QJsonDocument>
#include <QJsonParseError>

QString SettingsService::key()
{
    return QStringLiteral("QJW.AppSettings.v1");
}

QString SettingsService::unreadableKey()
{
    return QStringLiteral("QJW.AppSettings.v1.unreadable");
}

SettingsService::SettingsService(SettingsStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    // Without a login item, launchAtLogin keeps the value from the record or the default.
    load(nullptr);
}

SettingsService::SettingsService(SettingsStore &store, const LoginItem &loginItem, QObject *parent)
    : QObject(parent), m_store(store)
{
    load(&loginItem);
}

SettingsService &SettingsService::shared()
{
    static SettingsService *instance = new SettingsService(SettingsStore::standard(), LoginItem::system());
    return *instance;
}

// The flag set at the end compares bytes, so a record that differs only in its formatting counts
// as unsaved too. With nothing stored it stays false, and saveCorrections() then writes nothing.
void SettingsService::load(const LoginItem *loginItem)
{
    const std::optional<QByteArray> stored = m_store.data(key());
    const std::optional<AppSettings> read = stored ? decode(*stored) : std::nullopt;
    m_settings = read.value_or(AppSettings()).limited();
    // The desktop's autostart entry is what starts the application, so the switch shows it.
    if (loginItem)
        m_settings.launchAtLogin = loginItem->isEnabled();
    // Loading never writes the record: a value it changed reaches the store with the next save.
    m_correctionsUnsaved = stored && *stored != m_settings.toJson();
}

// The unreadable bytes also stay under key() until the next save, so each launch before that
// copies them aside again.
std::optional<AppSettings> SettingsService::decode(const QByteArray &stored)
{
    QString problem;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(stored, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        problem = QStringLiteral("The data is not valid JSON: %1 at offset %2.")
                      .arg(parseError.errorString())
                      .arg(parseError.offset);
    } else {
        // A top-level array is passed on as well, so that AppSettings::fromJson() judges it.
        const QJsonValue root =
            document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
        const auto decoded = AppSettings::fromJson(root);
        if (decoded)
            return *decoded;
        problem = decoded.error().description();
    }

    // The defaults take over, but the user's old record must not vanish with the next change.
    m_store.setData(stored, unreadableKey());
    AppLog::error(AppLog::storage(), "Stored settings could not be read and were kept under %1: %2",
                  unreadableKey(), problem);
    return std::nullopt;
}

void SettingsService::setSettings(const AppSettings &settings)
{
    // Assigned before the signal, so an observer that calls settings() sees the new record. save()
    // writes the member, so if an observer changes the settings again, the outer call stores that
    // newer record.
    m_settings = settings;
    Q_EMIT settingsChanged(m_settings);
    save();
}

QMetaObject::Connection SettingsService::subscribe(const QObject *context,
                                                   std::function<void(const AppSettings &)> callback)
{
    // Called before connecting, while the callback has not yet been moved from.
    callback(m_settings);
    return connect(this, &SettingsService::settingsChanged, context, std::move(callback));
}

void SettingsService::save()
{
    m_correctionsUnsaved = false;
    m_store.setData(m_settings.toJson(), key());
}

void SettingsService::saveCorrections()
{
    if (m_correctionsUnsaved)
        save();
}
