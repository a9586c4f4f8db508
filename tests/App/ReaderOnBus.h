#pragma once

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTest>

#include <csignal>
#include <sys/types.h>

// A screen reader on the real accessibility bus, for a test: starts the bus (its launcher and,
// with the first call, its registry) on the test's session bus, waits until the application's
// bridge has joined it and asks for the events a reader asks for. The application behaves as it
// does while a reader runs (its bridge sends events only once someone listens), and the reader
// hears each object that gets the focus as "<role>: <name>". The application must be made with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON set. Stops the bus again when destroyed.
class ReaderOnBus final : public QObject {
    Q_OBJECT

public:
    static QString launcherPath() { return QStringLiteral("/usr/libexec/at-spi-bus-launcher"); }
    static bool available() { return QFileInfo(launcherPath()).isExecutable(); }

    ~ReaderOnBus() override { stop(); }

    // Empty when the bus runs with the application on it; else what went wrong. `listening`:
    // asks for the events at once (else listen() does).
    QString start(bool listening = true)
    {
        m_launcher.setProgram(launcherPath());
        m_launcher.setArguments({QStringLiteral("--launch-immediately")});
        // Its bus and registry outlive it briefly: they must not hold the test's output open.
        m_launcher.setStandardOutputFile(QProcess::nullDevice());
        m_launcher.setStandardErrorFile(QProcess::nullDevice());
        m_launcher.start();
        if (!m_launcher.waitForStarted())
            return QStringLiteral("the accessibility bus did not start");
        QDBusConnectionInterface *session = QDBusConnection::sessionBus().interface();
        if (!QTest::qWaitFor([&] { return session->isServiceRegistered(QStringLiteral("org.a11y.Bus")); },
                             20000))
            return QStringLiteral("the accessibility bus is not on the session bus");
        const QDBusMessage address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (address.type() != QDBusMessage::ReplyMessage)
            return address.errorMessage();
        m_bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(),
                                              QStringLiteral("reader%1").arg(quintptr(this)));
        if (!m_bus.isConnected())
            return QStringLiteral("cannot reach the accessibility bus");
        if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                           QStringLiteral("StateChanged"), this, SLOT(stateChanged(QDBusMessage))))
            return QStringLiteral("cannot listen on the accessibility bus");
        if (!QTest::qWaitFor([] { return QAccessible::isActive(); }, 20000))
            return QStringLiteral("the application's bridge did not join the bus");
        // The app has joined the registry's desktop (and, in the same step, asked which events are
        // wanted and subscribed to changes): only now is a new listener sure to reach it.
        if (!QTest::qWaitFor([this] { return registeredApplications() > 0; }, 20000))
            return QStringLiteral("the application is not on the registry's desktop");
        return listening ? listen() : QString();
    }

    // Asks for the object events as a reader does; empty when done, else what went wrong.
    QString listen()
    {
        QDBusMessage listen = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
        listen << QStringLiteral("object:") << QStringList() << QString();
        const QDBusMessage listening = m_bus.call(listen, QDBus::Block, 20000);
        if (listening.type() != QDBusMessage::ReplyMessage)
            return listening.errorMessage();
        // The application takes the subscription in on its own thread's turn. A question asked of
        // it now reaches it after the registry's notice of the subscription, and its thread takes
        // both in that order: once answered, the subscription is in.
        const QString application = applicationOnBus();
        if (application.isEmpty())
            return QStringLiteral("the application is not on the accessibility bus");
        const QDBusMessage ask = QDBusMessage::createMethodCall(
            application, QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetRoleName"));
        // The app answers on this same thread: asked without blocking it.
        QDBusPendingCallWatcher answer(m_bus.asyncCall(ask));
        if (!QTest::qWaitFor([&answer] { return answer.isFinished(); }, 20000))
            return QStringLiteral("the application did not answer after the subscription");
        return {};
    }

    // What got the focus since the last clear, in the order heard: "<role>: <name>", or "(gone)"
    // for an object that was gone when the reader asked about it.
    QStringList focused() const { return m_focused; }
    void clear() { m_focused.clear(); }
    // The questions the reader asked about focus events have all been answered.
    bool settled() const { return m_asking == 0; }
    // The reader's connection to the accessibility bus, for a test that listens to more.
    QDBusConnection bus() const { return m_bus; }

private Q_SLOTS:
    void stateChanged(const QDBusMessage &message)
    {
        const QVariantList args = message.arguments();
        if (args.size() < 2 || args.at(0).toString() != QLatin1String("focused") || args.at(1).toInt() != 1)
            return;
        // The app answers on this same thread: ask without waiting.
        QDBusMessage nameCall = QDBusMessage::createMethodCall(
            message.service(), message.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        nameCall << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
        QDBusMessage roleCall = QDBusMessage::createMethodCall(message.service(), message.path(),
                                                               QStringLiteral("org.a11y.atspi.Accessible"),
                                                               QStringLiteral("GetRoleName"));
        auto *name = new QDBusPendingCallWatcher(m_bus.asyncCall(nameCall), this);
        auto *role = new QDBusPendingCallWatcher(m_bus.asyncCall(roleCall), this);
        const qsizetype slot = m_focused.size();
        m_focused.append(QString());
        ++m_asking;
        auto record = [this, name, role, slot] {
            if (!name->isFinished() || !role->isFinished() || name->property("done").toBool())
                return;
            name->setProperty("done", true);
            const QDBusPendingReply<QDBusVariant> nameReply = *name;
            const QDBusPendingReply<QString> roleReply = *role;
            // An object gone by the time the reader asks is heard as such.
            if (slot < m_focused.size())
                m_focused[slot] =
                    roleReply.isValid() && nameReply.isValid()
                        ? roleReply.value() + QStringLiteral(": ") + nameReply.value().variant().toString()
                        : QStringLiteral("(gone)");
            --m_asking;
            name->deleteLater();
            role->deleteLater();
        };
        connect(name, &QDBusPendingCallWatcher::finished, this, record);
        connect(role, &QDBusPendingCallWatcher::finished, this, record);
    }

private:
    // This process's name on the accessibility bus, as the registry lists it; empty if not listed.
    QString applicationOnBus()
    {
        const int count = registeredApplications();
        for (int index = 0; index < count; ++index) {
            QDBusMessage child = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
                QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildAtIndex"));
            child << index;
            // The registry is another process: waiting here is safe.
            const QDBusMessage reply = m_bus.call(child, QDBus::Block, 20000);
            if (reply.type() != QDBusMessage::ReplyMessage)
                continue;
            const QDBusArgument reference = reply.arguments().value(0).value<QDBusArgument>();
            QString service;
            QDBusObjectPath path;
            reference.beginStructure();
            reference >> service >> path;
            reference.endStructure();
            const QDBusReply<uint> pid = m_bus.interface()->servicePid(service);
            if (pid.isValid() && qint64(pid.value()) == QCoreApplication::applicationPid())
                return service;
        }
        return {};
    }

    int registeredApplications()
    {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/accessible/root"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        // The registry is another process (started on the first call): waiting here is safe.
        const QDBusMessage reply = m_bus.call(get, QDBus::Block, 20000);
        return reply.type() == QDBusMessage::ReplyMessage
                   ? reply.arguments().value(0).value<QDBusVariant>().variant().toInt()
                   : 0;
    }

    void stop()
    {
        // The registry was started on the accessibility bus by the first call; it does not leave
        // with the bus by itself.
        if (m_bus.isConnected()) {
            const QDBusReply<uint> registry =
                m_bus.interface()->servicePid(QStringLiteral("org.a11y.atspi.Registry"));
            if (registry.isValid() && registry.value() > 0)
                ::kill(pid_t(registry.value()), SIGTERM);
            QDBusConnection::disconnectFromBus(m_bus.name());
        }
        if (m_launcher.state() != QProcess::NotRunning) {
            m_launcher.terminate();
            m_launcher.waitForFinished();
        }
    }

    QProcess m_launcher;
    QDBusConnection m_bus{QString()};
    QStringList m_focused;
    int m_asking = 0;
};
