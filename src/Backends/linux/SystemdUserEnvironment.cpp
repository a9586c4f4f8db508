#include "Backends/ExecutableResolver.h"
#include "Backends/LoginShellEnvironment.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

// What launchctl's per-login environment is on macOS, the systemd user manager is here: the
// variables environment.d and `systemctl --user set-environment` give every program of the desktop
// session. Its `Environment` property holds them as "NAME=value" texts. (`systemctl --user
// show-environment` prints the same, but shell-quoted.)
namespace ProcessRunner {

std::optional<QString> launchServiceValue(const QString &name, const CancellationToken &token)
{
    if (token.isCancelled() || !isValidVariableName(name))
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.systemd1.Manager") << QStringLiteral("Environment");
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(shellTimeoutSeconds * 1000));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;

    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    QStringList entries;
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> entries;
    else
        entries = value.toStringList();
    return environmentEntryValue(entries, name);
}

} // namespace ProcessRunner
