#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user's small preference values that outlive the process: one byte value per text key.
// The application uses standard(); tests use an in-memory store.
class SettingsStore {
public:
    virtual ~SettingsStore();

    // The bytes stored under `key`, or nothing.
    virtual std::optional<QByteArray> data(const QString &key) const = 0;
    // Replaces what is stored under `key`, and has it on disk when this returns.
    virtual void setData(const QByteArray &bytes, const QString &key) = 0;

    // The current user's store: QSettings with organisation and application "Vellumcraft".
    static SettingsStore &standard();
};
