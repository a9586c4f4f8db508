#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAbstractButton;
class QPlainTextEdit;

// Keeps the variables dialog's Run button enabled only while every field holds some text. It
// follows each field's text changes; the button is not held, and once it is gone nothing happens.
class PromptVariableFieldValidator final : public QObject {
    Q_OBJECT

public:
    // Applies the rule once at once.
    PromptVariableFieldValidator(QList<QPlainTextEdit *> fields, QAbstractButton *runButton,
                                 QObject *parent = nullptr);

    void updateRunButton();

private:
    QList<QPointer<QPlainTextEdit>> m_fields;
    QPointer<QAbstractButton> m_runButton;
};
