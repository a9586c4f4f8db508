#pragma once

#include "Services/Notifications/UserNotificationCenter.h"

#include <QDBusConnection>
#include <QHash>
#include <QStringList>

#include <optional>

// Notifications through org.freedesktop.Notifications on the session bus. Every call is
// asynchronous (a blocking call would stall the GUI thread, and deadlock against a server living in
// it). The server's capabilities are asked once; requests made before the answer wait for it.
// Actions are offered only to a server that has them, and the body is escaped for one that reads
// markup. A repeated request identifier replaces the notification still shown under it.
class FreedesktopNotificationCenter final : public UserNotificationCenter {
    Q_OBJECT

public:
    static QString serviceName() { return QStringLiteral("org.freedesktop.Notifications"); }
    static QString objectPath() { return QStringLiteral("/org/freedesktop/Notifications"); }
    static QString interfaceName() { return QStringLiteral("org.freedesktop.Notifications"); }

    explicit FreedesktopNotificationCenter(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                                           QObject *parent = nullptr);

    void setup() override;
    void add(const UserNotificationRequest &request) override;

    // "&", "<" and ">" as entities; nothing else changes.
    static QString escapedMarkup(const QString &text);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Shown {
        QString identifier;
        QMap<QString, QString> userInfo;
    };

    void send(const UserNotificationRequest &request);

    QDBusConnection m_bus;
    bool m_isSetUp = false;
    std::optional<QStringList> m_capabilities;
    QList<UserNotificationRequest> m_waiting;
    QHash<QString, uint> m_serverIDs; // request identifier -> server id
    QHash<uint, Shown> m_shown;       // server id -> request
};
