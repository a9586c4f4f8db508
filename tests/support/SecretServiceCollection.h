#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A keyring collection of a test's own in the test session's Secret Service (gnome-keyring), so
// that tests can lock and unlock it without touching the default collection. gnome-keyring asks
// for a password through a prompt when a collection is created or unlocked; its master-password
// interface does both without one, which is the only way in a session without a user.
class SecretServiceCollection {
public:
    // Makes a new, unlocked collection. Nothing on failure, with the reason in `error`.
    static std::optional<SecretServiceCollection> create(const QString &label, QString *error);

    // The collection's object path: what "secret-tool store --collection" takes.
    QString path() const { return m_path; }

    bool lock(QString *error);
    bool unlock(QString *error);
    // Deletes the collection with its items (unlocking it first when needed).
    bool remove(QString *error);

private:
    SecretServiceCollection(QString path, QByteArray password)
        : m_path(std::move(path)), m_password(std::move(password))
    {
    }

    QString m_path;
    QByteArray m_password;
};
