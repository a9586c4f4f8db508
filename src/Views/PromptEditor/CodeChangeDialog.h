#pragma once

#include "Views/PromptEditor/PromptEditorController.h"

#include <QObject>
#include <QPointer>

#include <QAbstractButton>
#include <QMessageBox>

// Presents the controller's pending code change as a window-modal message box, opened with
// open() so the editor's timers keep running outside a nested loop: "Update References", "Keep
// Existing References" and "Cancel", in that order. Escape or closing the box is Cancel. A
// pending change that goes away closes the box without an answer.
class CodeChangeDialog : public QObject {
    Q_OBJECT

public:
    static QString message(const CodeChangeConfirmation &confirmation);

    CodeChangeDialog(PromptEditorController &controller, QWidget *window);
    ~CodeChangeDialog() override;

    QMessageBox *dialog() const { return m_dialog; }
    QAbstractButton *updateButton() const { return m_update; }
    QAbstractButton *keepButton() const { return m_keep; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void refresh();
    void answered();
    void closeDialog();

    PromptEditorController &m_controller;
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_dialog;
    QPointer<QAbstractButton> m_update;
    QPointer<QAbstractButton> m_keep;
    QPointer<QAbstractButton> m_cancel;
    std::optional<CodeChangeConfirmation> m_presented;
};
