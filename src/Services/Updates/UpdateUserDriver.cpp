/*
 * Carries an updater error to the GUI thread and hands the presenter its friendly form, then tells
 * the updater of the dismissal through a shared one-time callback.
 */
#include "Services/Updates/UpdateUserDriver.h"

#include "Services/Updates/UpdateErrorPresenter.h"
#include "Services/Updates/UpdateManager.h"

#include <QMetaObject>

#include <memory>
#include <utility>

UpdateUserDriver::UpdateUserDriver(UpdateErrorPresenter &presenter, QObject *parent)
    : QObject(parent), m_presenter(presenter)
{
}

void UpdateUserDriver::showUpdaterError(const UpdateError &error, std::function<void()> acknowledgement)
{
    QMetaObject::invokeMethod(
        this,
        [this, error, acknowledgement = std::move(acknowledgement)]() mutable {
            // The presenter may report a dismissal more than once; the updater hears of it once.
            auto pending = std::make_shared<std::function<void()>>(std::move(acknowledgement));
            m_presenter.present(UpdateManager::friendlyUpdateError(error), [pending] {
                if (!*pending)
                    return;
                // Emptied before the call, so that a dismissal reported again from inside the
                // acknowledgement itself finds nothing left to call.
                const std::function<void()> acknowledge = std::exchange(*pending, nullptr);
                acknowledge();
            });
        },
        Qt::QueuedConnection);
}
