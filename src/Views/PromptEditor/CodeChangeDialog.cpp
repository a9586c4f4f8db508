/*
 * Keeps at most one message box in step with the controller's pending code change and turns the
 * button clicked into one controller call. A change signal runs refresh(), which closes a box that
 * no longer matches and opens one for the new value; a finished box runs answered(), which applies
 * or cancels. m_presented holds the change the box asks about, and both paths compare it with the
 * controller, so an answer meant for one change is not given to another.
 */
#include "Views/PromptEditor/CodeChangeDialog.h"

#include "Views/Presenters/FocusReturn.h"
#include "Views/Presenters/MessageBoxText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

QString CodeChangeDialog::message(const CodeChangeConfirmation &confirmation)
{
    const QString count = confirmation.referenceCount == 1
                              ? QStringLiteral("1 prompt")
                              : QStringLiteral("%1 prompts").arg(confirmation.referenceCount);
    // The three texts go into one arg() call, which fills the places in a single pass, so a code
    // that itself contains "%1" is shown as it is.
    return QStringLiteral("This prompt code is referenced by %1.\n\nOld code:\n%2\n\nNew code:\n%3")
        .arg(count, confirmation.oldCode, confirmation.newCode);
}

CodeChangeDialog::CodeChangeDialog(PromptEditorController &controller, QWidget *window)
    : QObject(window), m_controller(controller), m_window(window)
{
    connect(&controller, &PromptEditorController::pendingCodeChangeChanged, this, &CodeChangeDialog::refresh);
    // Presents a change that was already pending before the connection was made.
    refresh();
}

CodeChangeDialog::~CodeChangeDialog()
{
    closeDialog();
}

void CodeChangeDialog::refresh()
{
    const std::optional<CodeChangeConfirmation> &pending = m_controller.pendingCodeChange();
    // An open box for the same change stays as it is; the same change without a box is presented
    // again.
    if (pending == m_presented && (m_dialog || !pending))
        return;
    closeDialog();
    m_presented = pending;
    if (!pending || !m_window)
        return;
    auto *box = new QMessageBox(m_window);
    box->setObjectName(QStringLiteral("codeChangeDialog"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Alerts carry the application's icon, or none where it has none; never the stock question mark.
    const QIcon appIcon = QApplication::windowIcon();
    if (appIcon.isNull())
        box->setIcon(QMessageBox::NoIcon);
    else
        box->setIconPixmap(appIcon.pixmap(64, 64));
    box->setWindowTitle(QStringLiteral("Update prompt references?"));
    MessageBoxText::set(*box, QStringLiteral("Update prompt references?"), message(*pending));
    // One role for all three keeps them in the order given.
    m_update = box->addButton(QStringLiteral("Update References"), QMessageBox::ActionRole);
    m_keep = box->addButton(QStringLiteral("Keep Existing References"), QMessageBox::ActionRole);
    m_cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::ActionRole);
    box->setDefaultButton(static_cast<QPushButton *>(m_update.data()));
    box->setEscapeButton(m_cancel);
    connect(box, &QDialog::finished, this, &CodeChangeDialog::answered);
    m_dialog = box;
    FocusReturn::whenClosed(box);
    box->open();
}

void CodeChangeDialog::answered()
{
    QMessageBox *box = m_dialog;
    if (!box)
        return;
    QAbstractButton *clicked = box->clickedButton();
    // Both fields are cleared before the controller is called, so a refresh() set off by that call
    // does not find the answered box.
    m_dialog = nullptr;
    const std::optional<CodeChangeConfirmation> pending = m_presented;
    m_presented.reset();
    if (!pending || m_controller.pendingCodeChange() != pending)
        return;
    if (clicked && clicked == m_update)
        m_controller.applyCodeChange(*pending, true);
    else if (clicked && clicked == m_keep)
        m_controller.applyCodeChange(*pending, false);
    else
        m_controller.cancelCodeChange();
}

void CodeChangeDialog::closeDialog()
{
    if (QMessageBox *box = m_dialog) {
        m_dialog = nullptr;
        // Disconnected before close(), whose finished signal would otherwise arrive as an answer.
        box->disconnect(this);
        box->close();
    }
}
