/*
 * Reads four desktop settings over D-Bus and turns them into a preferred colour scheme, a
 * reduce-motion flag and an increased-contrast flag. The constructor subscribes to change signals
 * and then sends one asynchronous read per setting. Replies and signals both end in apply, which
 * picks the target by namespace and key, stores the new value and emits only when the result a
 * caller can see has changed. A value of an unexpected type leaves motion and contrast as they
 * were, but a scheme value that is not a number clears the preference.
 */
#include "Views/Style/linux/PortalDesktopAppearance.h"

#include "Utilities/AppLog.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
const QString interfaceNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");
const QString contrastKey = QStringLiteral("contrast");
const QString accessibilityNamespace = QStringLiteral("org.gnome.desktop.a11y.interface");
const QString highContrastKey = QStringLiteral("high-contrast");

} // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QDBusConnection connection, QObject *parent)
    : DesktopAppearance(parent), m_connection(std::move(connection))
{
    // With no bus there is neither a subscription nor a read, so the getters keep returning their
    // initial values.
    if (!m_connection.isConnected())
        return;
    // QtDBus finds the slot's argument types by name, and a name is known only once its type is
    // registered: without this the subscription is refused and changes are never seen.
    qRegisterMetaType<QDBusVariant>();
    // Subscribing comes before the reads, so a change made while a read is under way still arrives
    // as a signal.
    const bool subscribed = m_connection.connect(
        QString::fromLatin1(serviceName), QString::fromLatin1(objectPath), QString::fromLatin1(interfaceName),
        QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    // Static, so the message is logged once per process however many objects fail to subscribe.
    static bool failureLogged = false;
    if (!subscribed && !failureLogged) {
        failureLogged = true;
        AppLog::error(AppLog::shell(),
                      "Desktop appearance: the subscription to the portal's setting changes failed; "
                      "changes of the colour scheme, motion and contrast are seen at the next start");
    }
    // The replies arrive through the event loop: right after construction the getters still give
    // the defaults, and users must listen for the change signals.
    read(appearanceNamespace, colorSchemeKey);
    read(interfaceNamespace, animationsKey);
    read(appearanceNamespace, contrastKey);
    read(accessibilityNamespace, highContrastKey);
}

std::optional<ColorScheme> PortalDesktopAppearance::schemeFromPortalValue(const QVariant &value)
{
    bool ok = false;
    const uint number = unwrapped(value).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    // 0 and unknown numbers alike mean no preference: 1 gives dark, 3 gives nullopt.
    switch (number) {
    case 1:
        return ColorScheme::dark;
    case 2:
        return ColorScheme::light;
    default:
        return std::nullopt;
    }
}

// Takes off one layer per pass. A uint inside two QDBusVariants needs two passes, and the third
// finds a plain uint and stops.
QVariant PortalDesktopAppearance::unwrapped(const QVariant &value)
{
    QVariant current = value;
    // A variant nests at most a few levels in practice; the bound keeps a hostile reply finite.
    for (int depth = 0; depth < 8; ++depth) {
        if (current.metaType() == QMetaType::fromType<QDBusVariant>())
            current = current.value<QDBusVariant>().variant();
        else if (current.metaType() == QMetaType::fromType<QDBusArgument>())
            current = qdbus_cast<QDBusVariant>(current.value<QDBusArgument>()).variant();
        else
            break;
    }
    // After eight layers the value may still be wrapped, which is why callers check its type or
    // the conversion result.
    return current;
}

void PortalDesktopAppearance::read(const QString &nameSpace, const QString &key)
{
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(serviceName), QString::fromLatin1(objectPath),
                                       QString::fromLatin1(interfaceName), QStringLiteral("Read"));
    call << nameSpace << key;
    // Asynchronous: a slow or absent portal never holds up the window.
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, 2000), this);
    // The watcher is deleted later because this runs inside its own signal. An error reply, a
    // timeout included, leaves the current value standing.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, nameSpace, key] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError())
            return;
        apply(nameSpace, key, reply.value().variant());
    });
}

void PortalDesktopAppearance::onSettingChanged(const QString &nameSpace, const QString &key,
                                               const QDBusVariant &value)
{
    apply(nameSpace, key, value.variant());
}

void PortalDesktopAppearance::apply(const QString &nameSpace, const QString &key, const QVariant &value)
{
    if (nameSpace == appearanceNamespace && key == colorSchemeKey) {
        const std::optional<ColorScheme> scheme = schemeFromPortalValue(value);
        // Two empty optionals compare equal, so "no preference" as the first reply emits nothing.
        if (scheme == m_scheme)
            return;
        m_scheme = scheme;
        Q_EMIT preferredColorSchemeChanged();
    } else if (nameSpace == interfaceNamespace && key == animationsKey) {
        const QVariant flag = unwrapped(value);
        // The type is checked first because toBool would also convert numbers and strings.
        if (flag.metaType() != QMetaType::fromType<bool>())
            return;
        const bool reduce = !flag.toBool();
        if (reduce == m_reduceMotion)
            return;
        m_reduceMotion = reduce;
        Q_EMIT reduceMotionChanged();
    } else if (nameSpace == appearanceNamespace && key == contrastKey) {
        // A number as the portal sends it; other types are not taken for one.
        const QVariant number = unwrapped(value);
        if (number.metaType() == QMetaType::fromType<uint>() ||
            number.metaType() == QMetaType::fromType<int>())
            setContrast(m_contrastRequested, number.toUInt() == 1);
    } else if (nameSpace == accessibilityNamespace && key == highContrastKey) {
        const QVariant flag = unwrapped(value);
        if (flag.metaType() == QMetaType::fromType<bool>())
            setContrast(m_highContrastTheme, flag.toBool());
    }
}

// `source` is one of the two flags that increasedContrast combines with "or". If one is already
// set, setting the other changes nothing outside and emits nothing; the signal comes when the last
// one is cleared.
void PortalDesktopAppearance::setContrast(bool &source, bool value)
{
    const bool before = increasedContrast();
    source = value;
    if (increasedContrast() != before)
        Q_EMIT increasedContrastChanged();
}

std::unique_ptr<DesktopAppearance> DesktopAppearance::create(QObject *parent)
{
    return std::make_unique<PortalDesktopAppearance>(QDBusConnection::sessionBus(), parent);
}
