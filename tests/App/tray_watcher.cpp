// A StatusNotifierWatcher, as a desktop's tray runs it, in a process of its own: Qt asks for the
// watcher with blocking calls from the GUI thread, which a watcher in the same process could not
// answer.
//
//   tray_watcher [--host-later]
//       Owns org.kde.StatusNotifierWatcher on the session bus and prints "watching"; then prints
//       "registered <service> by <pid>" for every item that registers, until SIGTERM. With
//       --host-later no tray host is registered until a line arrives on standard input, as when a
//       panel owns the name before its host is up.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTextStream>

#include <unistd.h>

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

class Watcher final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit Watcher(bool hostRegistered) : m_hostRegistered(hostRegistered) {}

    bool isHostRegistered() const { return m_hostRegistered; }
    void registerHost()
    {
        m_hostRegistered = true;
        Q_EMIT StatusNotifierHostRegistered();
    }
    int protocolVersion() const { return 0; }
    QStringList items() const { return m_items; }

public Q_SLOTS:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
    {
        // Qt passes its bus name or an object path; either way the item lives on the caller.
        const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
        m_items.append(item);
        const uint pid = QDBusConnection::sessionBus().interface()->servicePid(message.service()).value();
        say(QStringLiteral("registered %1 by %2").arg(item).arg(pid));
    }
    void RegisterStatusNotifierHost(const QString &) {}

Q_SIGNALS:
    void StatusNotifierHostRegistered();

private:
    bool m_hostRegistered;
    QStringList m_items;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const bool hostLater = app.arguments().contains(QStringLiteral("--host-later"));
    Watcher watcher(!hostLater);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    input.setEnabled(hostLater);
    QObject::connect(&input, &QSocketNotifier::activated, &watcher, [&] {
        input.setEnabled(false);
        watcher.registerHost();
        say(QStringLiteral("hosted"));
    });
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAllSignals) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        say(QStringLiteral("failed ") + bus.lastError().message());
        return 1;
    }
    say(QStringLiteral("watching"));
    return app.exec();
}

#include "tray_watcher.moc"
