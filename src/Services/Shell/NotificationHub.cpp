/*
 * Turns each post straight into the posted signal and keeps no record, so a follower connected
 * after a post never hears of it.
 */
#include "Services/Shell/NotificationHub.h"

const QString NotificationHub::promptsDidChange = QStringLiteral("Cobblestrand.promptsDidChange");
const QString NotificationHub::promptPinStatusDidChange =
    QStringLiteral("Cobblestrand.promptPinStatusDidChange");
const QString NotificationHub::aiProfilesDidChange = QStringLiteral("Cobblestrand.aiProfilesDidChange");

void NotificationHub::post(const QString &name, const QUuid &object, Scope scope)
{
    Q_EMIT posted(name, object, scope);
}
