#pragma once

#include "Models/AppSettings.h"

#include <QObject>

#include <functional>
#include <optional>

class LoginItem;
class SettingsStore;

// Owns the one live settings record. It reads the stored record once, when created, and brings it
// to what the settings window shows (AppSettings::limited()); from then on the record in memory is
// authoritative, and every change is announced and then written back whole. GUI thread only; observers are
// called synchronously on the thread that makes the change.
class SettingsService : public QObject {
    Q_OBJECT

public:
    // The user-defaults key of the stored record.
    static QString key();
    // Where a stored record that could not be read is kept, so that the first change does not
    // destroy it.
    static QString unreadableKey();

    // Loads the record from `store`, which must outlive the service. Loading never writes `key()`.
    explicit SettingsService(SettingsStore &store, QObject *parent = nullptr);
    // The same, and launchAtLogin is read from `loginItem`: whatever the record says (or when it is
    // missing or unreadable), the switch shows whether the desktop starts the application.
    SettingsService(SettingsStore &store, const LoginItem &loginItem, QObject *parent = nullptr);

    // The application's instance over the standard user defaults, created on first use and never
    // destroyed.
    static SettingsService &shared();

    const AppSettings &settings() const { return m_settings; }

    // Makes `settings` current, emits settingsChanged once, then saves once.
    void setSettings(const AppSettings &settings);

    // Changes one field the same way: service.set(&AppSettings::globalConcurrency, 4).
    template <class T, class U> void set(T AppSettings::*field, U &&value)
    {
        AppSettings changed = m_settings;
        changed.*field = std::forward<U>(value);
        setSettings(changed);
    }

    // Calls `callback` with the current record at once, and again with every new record until
    // `context` is destroyed or the returned connection is broken.
    QMetaObject::Connection subscribe(const QObject *context,
                                      std::function<void(const AppSettings &)> callback);

    // Writes the current record to the store.
    void save();
    // Writes the current record only when the store does not hold it as it is (loading brought a
    // stored value into range, or the stored record was unreadable or written otherwise) and
    // nothing has been saved since. For a value the user committed as shown.
    void saveCorrections();

Q_SIGNALS:
    void settingsChanged(const AppSettings &settings);

private:
    void load(const LoginItem *loginItem);
    // The stored record, or nothing when it cannot be read (it is then kept aside).
    std::optional<AppSettings> decode(const QByteArray &stored);

    SettingsStore &m_store;
    AppSettings m_settings;
    bool m_correctionsUnsaved = false;
};
