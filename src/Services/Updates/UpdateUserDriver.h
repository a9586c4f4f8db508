#pragma once

#include "Services/Updates/UpdateError.h"

#include <QObject>

#include <functional>

class UpdateErrorPresenter;

// What the updater shows the user. Errors are passed through UpdateManager::friendlyUpdateError
// first, so a passing outage of the update service reads as one. Lives on the GUI thread; the
// updater may call it from any thread.
class UpdateUserDriver : public QObject {
    Q_OBJECT

public:
    // `presenter` must outlive the driver.
    explicit UpdateUserDriver(UpdateErrorPresenter &presenter, QObject *parent = nullptr);

    // Shows `error` on the GUI thread, one event-loop turn later, and calls `acknowledgement`
    // exactly once after the user dismissed it (on the GUI thread). Nothing is shown or
    // acknowledged when the driver is destroyed first.
    void showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement);

private:
    UpdateErrorPresenter &m_presenter;
};
