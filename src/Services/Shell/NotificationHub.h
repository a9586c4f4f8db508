#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

// The application's notices about library changes that several screens follow. Posted and
// delivered on the GUI thread, synchronously and in posting order. The object is optional: a
// null QUuid means none was given.
class NotificationHub : public QObject {
    Q_OBJECT

public:
    static const QString promptsDidChange;
    static const QString promptPinStatusDidChange;
    static const QString aiProfilesDidChange;

    // How far a change reaches: anything the notice names may have changed, or only its object
    // (one prompt written, created or deleted, and no other row), which a follower may read again
    // alone instead of reloading everything.
    enum class Scope { any, objectOnly };
    Q_ENUM(Scope)

    using QObject::QObject;

    void post(const QString &name, const QUuid &object = {}, Scope scope = Scope::any);

Q_SIGNALS:
    void posted(const QString &name, const QUuid &object, NotificationHub::Scope scope);
};
