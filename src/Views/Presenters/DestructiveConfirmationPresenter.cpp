/*
 * Turns an optional pending question, read through a callback, into one message box and its
 * answer. refresh() compares the value with what is on screen and opens, rewrites or closes the
 * box. A finished box goes through answered(), which forgets it first, then runs the action if the
 * destructive button was clicked, and clears the value last.
 */
#include "Views/Presenters/DestructiveConfirmationPresenter.h"

#include "Views/Presenters/FocusReturn.h"
#include "Views/Presenters/MessageBoxText.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The title stands where a window title would: bold above the message, which gets room enough
// to read as a paragraph. The labels are QMessageBox's own, found by their long-standing names.
void styleQuestion(QMessageBox *dialog)
{
    if (auto *title = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    if (auto *message = dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")))
        message->setMinimumWidth(320);
}

} // namespace

DestructiveConfirmationPresenter::DestructiveConfirmationPresenter(QWidget *window, Read read, Clear clear)
    : m_window(window), m_read(std::move(read)), m_clear(std::move(clear))
{
}

DestructiveConfirmationPresenter::~DestructiveConfirmationPresenter()
{
    // The box is a child of the window, so it may already be gone; the QPointer is then null and
    // nothing is deleted twice.
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog;
    }
}

void DestructiveConfirmationPresenter::refresh()
{
    const std::optional<DestructiveConfirmation> bound = m_read();
    if (!bound) {
        // Cleared elsewhere: close without an answer.
        if (m_dialog) {
            QMessageBox *dialog = m_dialog;
            // Without this, close() would emit finished into answered() and count as an answer.
            dialog->disconnect(this);
            m_dialog = nullptr;
            m_presented.reset();
            dialog->close();
            dialog->deleteLater();
        }
        return;
    }
    if (m_dialog) {
        // Only the id decides: a repeated notification for the same request leaves the box alone,
        // while a new id swaps text and action in place.
        if (!m_presented || m_presented->id != bound->id)
            show(*bound);
        return;
    }
    open(*bound);
}

void DestructiveConfirmationPresenter::open(const DestructiveConfirmation &confirmation)
{
    auto *dialog = new QMessageBox(m_window);
    dialog->setObjectName(QStringLiteral("destructiveConfirmation"));
    dialog->setIcon(QMessageBox::Warning);
    auto *destructive = dialog->addButton(confirmation.actionLabel, QMessageBox::DestructiveRole);
    destructive->setObjectName(QStringLiteral("destructiveButton"));
    auto *cancel = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Return pressed straight away cancels instead of deleting.
    dialog->setDefaultButton(cancel);
    dialog->setEscapeButton(cancel);
    // These members are set before show(), which dereferences the box and its destructive button.
    m_dialog = dialog;
    m_destructive = destructive;
    m_cancel = cancel;
    show(confirmation);
    styleQuestion(dialog);
    connect(dialog, &QMessageBox::finished, this, [this, dialog] { answered(dialog); });
    // The fallback place is handed over now, so a later setKeyboardWhenGone() affects the next box
    // only.
    FocusReturn::whenClosed(dialog, m_keyboardWhenGone);
    dialog->open();
}

void DestructiveConfirmationPresenter::show(const DestructiveConfirmation &confirmation)
{
    m_presented = confirmation;
    m_dialog->setWindowTitle(confirmation.title);
    MessageBoxText::set(*m_dialog, confirmation.title, confirmation.message);
    m_destructive->setText(confirmation.actionLabel);
}

void DestructiveConfirmationPresenter::answered(QMessageBox *dialog)
{
    if (dialog != m_dialog)
        return;
    // The null check matters: with no button clicked, a null m_destructive would otherwise compare
    // equal and confirm.
    const bool confirmed = dialog->clickedButton() && dialog->clickedButton() == m_destructive;
    const std::optional<DestructiveConfirmation> presented = std::move(m_presented);
    dialog->disconnect(this);
    m_dialog = nullptr;
    // Moving from an optional leaves it engaged, so it still has to be reset.
    m_presented.reset();
    dialog->deleteLater();
    // The action may take the window, and this presenter with it, away.
    const Clear clear = m_clear;
    if (confirmed && presented && presented->action)
        presented->action();
    clear();
}
