/*
 * Asks the run's questions in modal dialogs and turns what the user did into plain answers. Each
 * method creates its dialog on the heap, watches it through a guarded pointer while the nested
 * event loop runs, reads the answer, and only then deletes the dialog. A dialog destroyed along
 * with its parent counts as declined.
 */
#include "Views/RunDialogs/DialogRunPrompter.h"

#include "Services/Execution/ExecutionService.h"
#include "Views/Presenters/FocusReturn.h"
#include "Views/RunDialogs/BatchConfirmationBox.h"
#include "Views/RunDialogs/ProfileChoiceDialog.h"
#include "Views/RunDialogs/PromptVariablesDialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <memory>

namespace {

// Shows the dialog in front and waits for its answer. The dialog is deleted when this returns;
// the pointer guards against a parent that went away during the nested loop and took it along.
int runInFront(QDialog *dialog)
{
    const QPointer<QDialog> guard(dialog);
    FocusReturn::whenClosed(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    const int result = dialog->exec();
    // `guard` is tested after `exec` because the dialog may be gone by then; the callers keep
    // guards of their own to read its fields.
    return guard ? result : QDialog::Rejected;
}

} // namespace

DialogRunPrompter::DialogRunPrompter(SettingsStore &defaults, ParentLookup parent)
    : m_defaults(defaults), m_parent(std::move(parent))
{
}

QWidget *DialogRunPrompter::parentWindow() const
{
    // The lookup replaces the active window entirely: if it returns null, the dialog simply has no
    // parent.
    return m_parent ? m_parent() : QApplication::activeWindow();
}

std::optional<QMap<QString, QString>> DialogRunPrompter::variableValues(const QStringList &names,
                                                                        const QString &promptName)
{
    // The form lives on the stack, outside the dialog, so it can still give the answer when the
    // dialog has vanished.
    PromptVariablesForm form(names, promptName);
    auto *dialog =
        new PromptVariablesDialog(form, ExecutionService::openRunHistoryAfterRun(m_defaults), parentWindow());
    const QPointer<PromptVariablesDialog> guard(dialog);
    const bool run = runInFront(dialog) == QDialog::Accepted && guard;
    const QStringList texts = guard ? dialog->texts() : QStringList();
    const bool openRunHistory = guard && dialog->openRunHistory();
    // Deleting a null pointer does nothing, so this also holds when the parent already took the
    // dialog.
    delete guard.data();
    return form.answer(run, texts, openRunHistory, m_defaults);
}

std::optional<AIProfile> DialogRunPrompter::chooseProfile(const QList<AIProfile> &profiles,
                                                          const QString &promptName)
{
    const ProfileChoice choice(profiles, promptName);
    auto *dialog = new ProfileChoiceDialog(choice, parentWindow());
    const QPointer<ProfileChoiceDialog> guard(dialog);
    const bool run = runInFront(dialog) == QDialog::Accepted && guard;
    const std::optional<QString> selected = guard ? dialog->selectedIdText() : std::nullopt;
    delete guard.data();
    return choice.answer(run, selected);
}

bool DialogRunPrompter::confirmBatch(qint64 count)
{
    QMessageBox *box = BatchConfirmationBox::create(count, parentWindow());
    const QPointer<QMessageBox> guard(box);
    FocusReturn::whenClosed(box);
    box->show();
    box->raise();
    box->activateWindow();
    box->exec();
    // The answer comes from the clicked button, not from the result of `exec`, and has to be read
    // before the box is deleted.
    const bool proceed = guard && box->clickedButton() == BatchConfirmationBox::continueButton(*box);
    delete guard.data();
    return proceed;
}
