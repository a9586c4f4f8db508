/*
 * Posts notification requests to the desktop's notification server over D-Bus and turns the
 * server's signals back into responses. A request enters through add, which sends it or queues it
 * until the capabilities reply has come; send posts it and records it once the server answers with
 * an id. Two hashes join the directions: one finds the server id a repeated identifier should
 * replace, the other finds the request behind a signal, which carries just that id. Replies and
 * signals arrive through the event loop.
 */
#include "Services/Notifications/linux/FreedesktopNotificationCenter.h"

#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

const QString actionsCapability = QStringLiteral("actions");
const QString markupCapability = QStringLiteral("body-markup");
// Normal: critical notifications stay on screen until dismissed on most desktops.
constexpr uchar normalUrgency = 1;

} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection &bus, QObject *parent)
    : UserNotificationCenter(parent), m_bus(bus)
{
}

void FreedesktopNotificationCenter::setup()
{
    // add runs this before every request, so without the guard each one would ask for the
    // capabilities again.
    if (m_isSetUp)
        return;
    m_isSetUp = true;
    // QtDBus matches these slots by the text of their signatures, so the parameter types must stay
    // those the signals carry; a mismatch shows only at run time.
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(serviceName(), objectPath(), interfaceName(), QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));

    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer the server (if one comes) gets plain notifications without buttons.
        m_capabilities = reply.isError() ? QStringList() : reply.value();
        // m_capabilities is set by now, as send dereferences it. The queue is emptied before the
        // loop and goes out in the order the requests came.
        const QList<UserNotificationRequest> waiting = std::exchange(m_waiting, {});
        for (const UserNotificationRequest &request : waiting)
            send(request);
    });
}

void FreedesktopNotificationCenter::add(const UserNotificationRequest &request)
{
    setup();
    // An empty list still counts as an answer, so after a failed query requests go straight out
    // instead of queueing.
    if (m_capabilities)
        send(request);
    else
        m_waiting.append(request);
}

QString FreedesktopNotificationCenter::escapedMarkup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Each character is looked at once, so the ampersand of an entity just inserted is not escaped
    // again.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += QLatin1String("&amp;");
        else if (c == u'<')
            escaped += QLatin1String("&lt;");
        else if (c == u'>')
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void FreedesktopNotificationCenter::send(const UserNotificationRequest &request)
{
    QStringList actions;
    if (m_capabilities->contains(actionsCapability) && !request.actions.isEmpty()) {
        // The first action is also the click on the notification: it goes once, as the default,
        // or servers that show every action as a button would show its label twice.
        actions << defaultActionIdentifier() << request.actions.first().title;
        // The list alternates key and label, so two actions give four strings: the default key,
        // the first title, then the second's identifier and title.
        for (qsizetype i = 1; i < request.actions.size(); ++i)
            actions << request.actions.at(i).identifier << request.actions.at(i).title;
    }
    const QString body =
        m_capabilities->contains(markupCapability) ? escapedMarkup(request.body) : request.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppInfo::bundleIdentifier());
    // The value must keep its uchar type to travel as a D-Bus byte, the type of the urgency hint;
    // an int would go out as 32 bits.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(normalUrgency));
    if (!request.categoryIdentifier.isEmpty())
        hints.insert(QStringLiteral("category"),
                     QStringLiteral("x-vellumcraft.") + request.categoryIdentifier);

    // The second argument is the server id to replace, 0 for a new notification; the final -1
    // leaves the expiry time to the server.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(),
                                                       QStringLiteral("Notify"));
    // The icon is named as the desktop entry's, which the installed theme icon carries.
    call << AppInfo::displayName() << m_serverIDs.value(request.identifier, 0u) << AppInfo::bundleIdentifier()
         << request.title << body << actions << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // The identifier and user info are copied, because the reply comes after send has returned and
    // its reference may be gone.
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, identifier = request.identifier,
             userInfo = request.userInfo](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    AppLog::info(AppLog::triggers(), "Notification was not shown: %1",
                                 reply.error().message());
                    return;
                }
                const uint id = reply.value();
                if (id == 0)
                    return;
                // If 7 was recorded and the server answers 9, the entry for 7 goes and 9 takes
                // over; if it answers 7 again, the entry is overwritten.
                const uint previous = m_serverIDs.value(identifier, 0u);
                if (previous != id)
                    m_shown.remove(previous);
                m_serverIDs.insert(identifier, id);
                m_shown.insert(id, Shown{identifier, userInfo});
            });
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey)
{
    const auto found = m_shown.constFind(id);
    if (found == m_shown.cend())
        return;
    // Copied before the emit, since a receiver may cause m_shown to change and invalidate the
    // iterator.
    const Shown shown = *found;
    // The first action arrives here under the default key it was sent with, not under its own
    // identifier.
    Q_EMIT responseReceived(shown.identifier, actionKey, shown.userInfo);
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason);
    const auto found = m_shown.constFind(id);
    if (found == m_shown.cend())
        return;
    // The identifier is forgotten only while it still points at this id, so the next request under
    // it starts a new notification. The erase comes last because these lines read through the
    // iterator.
    if (m_serverIDs.value(found->identifier) == id)
        m_serverIDs.remove(found->identifier);
    m_shown.erase(found);
}

std::unique_ptr<UserNotificationCenter> UserNotificationCenter::makeSystem()
{
    return std::make_unique<FreedesktopNotificationCenter>();
}
