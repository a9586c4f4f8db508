/*
 * Reports when a system tray may have become usable on the session bus, and answers whether one is
 * there. Two events end in the same trayMayHaveAppeared signal: the watcher service gets an owner,
 * or it announces a host. The signal is just a hint, and hostRegistered() asks the bus afresh for
 * the actual state.
 */
#include "App/StatusNotifierWatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

namespace {

// The name a StatusNotifierItem tray owns.
const QString trayWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString trayWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString trayWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString hostRegisteredSignal = QStringLiteral("StatusNotifierHostRegistered");

} // namespace

StatusNotifierWatch::StatusNotifierWatch(QObject *parent) : QObject(parent)
{
    // The bus is watched before it is asked, so that a watcher starting in between is not missed.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // Registration alone is watched, so a tray that goes away causes no signal.
    m_service =
        new QDBusServiceWatcher(trayWatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_service, &QDBusServiceWatcher::serviceRegistered, this,
            &StatusNotifierWatch::trayMayHaveAppeared);
    // Matched by name at run time: renaming the slot without changing this text still compiles but
    // loses the notification.
    bus.connect(trayWatcherService, trayWatcherPath, trayWatcherInterface, hostRegisteredSignal, this,
                SLOT(hostRegistrationSeen()));
}

StatusNotifierWatch::~StatusNotifierWatch()
{
    // The arguments have to equal those of the connect call to find the same subscription.
    if (m_service)
        QDBusConnection::sessionBus().disconnect(trayWatcherService, trayWatcherPath, trayWatcherInterface,
                                                 hostRegisteredSignal, this, SLOT(hostRegistrationSeen()));
}

void StatusNotifierWatch::hostRegistrationSeen()
{
    Q_EMIT trayMayHaveAppeared();
}

bool StatusNotifierWatch::hostRegistered()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusConnectionInterface *interface = bus.isConnected() ? bus.interface() : nullptr;
    // Asked first because a call to a name without an owner could make the bus try to start that
    // service.
    if (!interface || !interface->isServiceRegistered(trayWatcherService).value())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(trayWatcherService, trayWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << trayWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    // Blocks the calling thread for up to 2000 ms; a timeout arrives as an error message and
    // counts as no host.
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    // Properties.Get wraps its result in a D-Bus variant, which has to be unwrapped before
    // toBool() sees the value.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}
