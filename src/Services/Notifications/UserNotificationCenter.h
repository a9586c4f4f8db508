#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <memory>

// A button of a notification.
struct UserNotificationAction {
    QString identifier;
    QString title;

    bool operator==(const UserNotificationAction &) const = default;
};

// One notification to show at once. A later request with the same identifier replaces it.
struct UserNotificationRequest {
    QString identifier;
    QString title;
    QString body;
    QString categoryIdentifier;
    // Buttons; a click on the notification itself is the default action, labelled like the first.
    QList<UserNotificationAction> actions;
    // Comes back with the user's response.
    QMap<QString, QString> userInfo;

    bool operator==(const UserNotificationRequest &) const = default;
};

// The desktop's notification service. GUI thread only; nothing here blocks or fails towards the
// caller: without a notification service, requests are dropped.
class UserNotificationCenter : public QObject {
    Q_OBJECT

public:
    // The action of a click on the notification itself.
    static QString defaultActionIdentifier() { return QStringLiteral("default"); }

    using QObject::QObject;

    // The desktop's own service (org.freedesktop.Notifications on the session bus).
    static std::unique_ptr<UserNotificationCenter> makeSystem();

    // Starts listening for the user's responses. Called once at launch; add() calls it when needed.
    virtual void setup() = 0;
    virtual void add(const UserNotificationRequest &request) = 0;

Q_SIGNALS:
    // The user clicked the notification (defaultActionIdentifier()) or one of its actions.
    void responseReceived(const QString &requestIdentifier, const QString &actionIdentifier,
                          const QMap<QString, QString> &userInfo);
};
