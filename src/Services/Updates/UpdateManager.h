#pragma once

#include "Services/Updates/UpdateError.h"
#include "Services/Updates/UpdateUserDriver.h"

#include <QObject>

#include <functional>
#include <memory>

class Updater;
class UpdateErrorPresenter;

// Starts the updater when created, publishes whether a user-initiated check may start now (the
// "Check for Updates…" command is enabled only then) and gives that command the updater.
// GUI thread only.
class UpdateManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    // Makes the updater that reports to `driver`.
    using UpdaterFactory = std::function<std::unique_ptr<Updater>(UpdateUserDriver &driver)>;

    // Builds the user driver over `presenter` (which must outlive the manager), the updater from
    // `makeUpdater` (the feedless default when empty), follows its can-check flag and starts it.
    // A failed start is logged under "updates" and otherwise leaves the manager as it is.
    explicit UpdateManager(UpdateErrorPresenter &presenter, UpdaterFactory makeUpdater = {},
                           QObject *parent = nullptr);
    ~UpdateManager() override;

    // The updater's flag, one event-loop turn behind it; false until the first value arrives.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }

    Updater &updater() { return *m_updater; }
    UpdateUserDriver &userDriver() { return m_userDriver; }

    // The user-initiated check of the menu command.
    void checkForUpdates();

    // The error the user is shown for an updater error: codes 1000, 1002 and 1004 of the updater's
    // own domain become "Unable to Check for Updates" with a reason and a suggestion, in the
    // application's domain with the same code and the original kept as the underlying error;
    // every other error is returned unchanged.
    static UpdateError friendlyUpdateError(const UpdateError &error);

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool canCheck);

private:
    void mirrorCanCheck(bool canCheck);

    bool m_canCheckForUpdates = false;
    // Declared before the updater, which reports to it, so that it is destroyed after it.
    UpdateUserDriver m_userDriver;
    std::unique_ptr<Updater> m_updater;
};
