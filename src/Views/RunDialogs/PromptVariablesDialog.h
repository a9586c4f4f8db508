#pragma once

#include "Views/RunDialogs/PromptVariablesForm.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class PromptVariableFieldValidator;

// The modal "Define Prompt Variables" dialog: one plain-text field per variable in a scroll area,
// the run-history checkbox, and Run (enabled while every field holds text) and Cancel. The first
// field has the focus; Tab moves on from field to field. It only shows the form; the caller reads
// the texts and the checkbox after it closes.
class PromptVariablesDialog final : public QDialog {
    Q_OBJECT

public:
    PromptVariablesDialog(PromptVariablesForm form, bool openRunHistory, QWidget *parent = nullptr);

    const PromptVariablesForm &form() const { return m_form; }
    // The fields' texts in the form's order, exactly as typed.
    QStringList texts() const;
    bool openRunHistory() const;

    const QList<QPlainTextEdit *> &fields() const { return m_fields; }
    QScrollArea *scrollArea() const { return m_scrollArea; }
    QCheckBox *openRunHistoryBox() const { return m_openRunHistory; }
    QPushButton *runButton() const { return m_runButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PromptVariablesForm m_form;
    QList<QPlainTextEdit *> m_fields;
    QScrollArea *m_scrollArea = nullptr;
    QCheckBox *m_openRunHistory = nullptr;
    QPushButton *m_runButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    PromptVariableFieldValidator *m_validator = nullptr;
};
