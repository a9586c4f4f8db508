#pragma once

#include "Services/Updates/UpdateError.h"
#include "Utilities/Expected.h"

#include <QObject>

// The component that finds and installs new versions of the application. It reports its errors
// to the UpdateUserDriver it was made with (UpdateUserDriver::showUpdaterError) and publishes
// whether a user-initiated check can start now.
class Updater : public QObject {
    Q_OBJECT

public:
    // The domain of the updater's own errors.
    static QString errorDomain() { return QStringLiteral("UpdaterErrorDomain"); }

    // Codes of the updater's own errors. The three "service" codes mean that the update service
    // could not be read or reached, a passing outage that the user can do nothing about.
    enum ErrorCode : int {
        notConfigured = 1,         // no update feed: the updater does not start
        serviceUnreadable = 1000,  // the update feed could not be read
        serviceUnreachable = 1002, // the update feed could not be fetched
        resumedCheckFailed = 1004, // a check resumed from an earlier one failed to reach the feed
    };

    using QObject::QObject;

    // Begins looking after updates; fails when the updater cannot run.
    virtual Expected<void, UpdateError> start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for; what follows is shown through the user driver.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // A new value of canCheckForUpdates(). May be emitted on any thread.
    void canCheckForUpdatesChanged(bool canCheck);
};
