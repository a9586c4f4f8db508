#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// A notification server on its own bus connection, so every call really crosses the bus. Only calls
// from this process are recorded: other test programs on the shared session bus (an application
// launched by a test, a window graph) may notify at the same time and are answered, not counted.
class FakeNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
    };

    explicit FakeNotificationServer(QStringList capabilities)
        : m_capabilities(std::move(capabilities)),
          m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                              QStringLiteral("fake-notifications")))
    {
    }
    ~FakeNotificationServer() override
    {
        m_bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool registerOnBus()
    {
        return m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                    QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QList<Notification> received;
    int capabilityQueries = 0;

public Q_SLOTS:
    uint Notify(const QString &appName, uint replacesID, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout)
    {
        if (!fromThisProcess())
            return ++m_othersLastID;
        received.append({appName, replacesID, icon, summary, body, actions, hints, expireTimeout});
        return replacesID != 0 ? replacesID : ++m_lastID;
    }
    QStringList GetCapabilities()
    {
        if (fromThisProcess())
            ++capabilityQueries;
        return m_capabilities;
    }
    void CloseNotification(uint id) { Q_EMIT NotificationClosed(id, 3); }
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("fake");
    }

Q_SIGNALS:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    bool fromThisProcess() const
    {
        const QDBusReply<uint> pid = connection().interface()->servicePid(message().service());
        return pid.isValid() && qint64(pid.value()) == QCoreApplication::applicationPid();
    }

    QStringList m_capabilities;
    QDBusConnection m_bus;
    uint m_lastID = 0;
    // Far from this process's ids, so a stray answer can never be taken for one of ours.
    uint m_othersLastID = 1'000'000;
};
