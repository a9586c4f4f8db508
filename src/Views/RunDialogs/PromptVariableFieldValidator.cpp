/*
 * Reads every field again on each text change and lets PromptVariablesForm::allowsRun() decide
 * whether the button is enabled. Fields and button are held as guarded pointers, so they may be
 * destroyed in any order.
 */
#include "Views/RunDialogs/PromptVariableFieldValidator.h"

#include "Views/RunDialogs/PromptVariablesForm.h"

#include <QAbstractButton>
#include <QPlainTextEdit>

PromptVariableFieldValidator::PromptVariableFieldValidator(QList<QPlainTextEdit *> fields,
                                                           QAbstractButton *runButton, QObject *parent)
    : QObject(parent), m_runButton(runButton)
{
    m_fields.reserve(fields.size());
    for (QPlainTextEdit *field : fields) {
        m_fields.append(field);
        connect(field, &QPlainTextEdit::textChanged, this, &PromptVariableFieldValidator::updateRunButton);
    }
    updateRunButton();
}

void PromptVariableFieldValidator::updateRunButton()
{
    if (!m_runButton)
        return;
    QStringList texts;
    texts.reserve(m_fields.size());
    // A destroyed field counts as empty text, so the list keeps one entry per field and Run stays
    // disabled.
    for (const QPointer<QPlainTextEdit> &field : m_fields)
        texts.append(field ? field->toPlainText() : QString());
    m_runButton->setEnabled(PromptVariablesForm::allowsRun(texts));
}
