/*
 * Builds a plain-text warning box for an update error and opens it without blocking the caller.
 * The box's finish and its destruction share one pending acknowledgement, and whichever comes
 * first consumes it.
 */
#include "Views/Presenters/MessageBoxUpdateErrorPresenter.h"

#include "Views/Presenters/FocusReturn.h"
#include "Views/Presenters/MessageBoxText.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>
#include <utility>

QMessageBox *MessageBoxUpdateErrorPresenter::makeBox(const UpdateError &error)
{
    auto *box = new QMessageBox(QApplication::activeWindow());
    box->setIcon(QMessageBox::Warning);
    QStringList details;
    for (const QString &part : {error.failureReason, error.recoverySuggestion}) {
        // Empty parts are left out, so the join leaves no stray space when only one is given.
        if (!part.isEmpty())
            details << part;
    }
    MessageBoxText::set(*box, error.description, details.join(QLatin1Char(' ')));
    box->setStandardButtons(QMessageBox::Ok);
    return box;
}

void MessageBoxUpdateErrorPresenter::present(const UpdateError &error, std::function<void()> dismissed)
{
    QMessageBox *box = makeBox(error);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Once, whether the box finished or went away with its window.
    auto pending = std::make_shared<std::function<void()>>(std::move(dismissed));
    // The callback is emptied before it runs, so a later signal, or one raised from inside the
    // call, finds nothing; an empty callback is skipped.
    const auto acknowledge = [pending] {
        if (auto call = std::exchange(*pending, {}))
            call();
    };
    QObject::connect(box, &QDialog::finished, box, acknowledge);
    QObject::connect(box, &QObject::destroyed, qApp, acknowledge);
    FocusReturn::whenClosed(box);
    box->open();
}
