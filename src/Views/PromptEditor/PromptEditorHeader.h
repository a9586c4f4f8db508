#pragma once

#include <QWidget>

class AccessibilityAnnouncer;
class CopyFeedbackButton;
class DeleteButton;
class EditableNameField;
class Motion;
class PinButton;
class PromptEditorController;
class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class RunButton;
class SavedBadge;
class ThemedLabel;

// The fixed top of the prompt editor: the title row (name, pin, Run with the "Saved" badge under
// it, delete) and the prompt-code row (the code in its "{{PROMPT:…}}" frame with the copy button,
// and the code's message in red), then the last save's failure in red while there is one.
// Reports user edits only (textEdited); takes the controller's values under a signal blocker.
class PromptEditorHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int padding = 16;
    static constexpr int spacing = 4;

    // `announcer` and `motion` (when given) must outlive the header.
    PromptEditorHeader(PromptEditorController &controller, AccessibilityAnnouncer &announcer,
                       const Motion *motion, QWidget *parent = nullptr);

    EditableNameField *titleField() const { return m_title; }
    PinButton *pinButton() const { return m_pin; }
    RunButton *runButton() const { return m_run; }
    SavedBadge *savedBadge() const { return m_badge; }
    DeleteButton *deleteButton() const { return m_delete; }
    QLineEdit *codeField() const { return m_code; }
    CopyFeedbackButton *copyButton() const { return m_copy; }
    ThemedLabel *codeMessage() const { return m_codeMessage; }
    ThemedLabel *saveErrorMessage() const { return m_saveError; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Beside its buttons, or on a row of its own above them where beside them it would have too
    // little room for a word of a title.
    void placeTitle();
    void showEdited();
    void showCodeMessage();
    void showSaveError();

    PromptEditorController &m_controller;
    QVBoxLayout *m_column = nullptr;
    QHBoxLayout *m_titleRow = nullptr;
    bool m_titleAbove = false;
    EditableNameField *m_title = nullptr;
    PinButton *m_pin = nullptr;
    RunButton *m_run = nullptr;
    SavedBadge *m_badge = nullptr;
    DeleteButton *m_delete = nullptr;
    QLineEdit *m_code = nullptr;
    CopyFeedbackButton *m_copy = nullptr;
    ThemedLabel *m_codeMessage = nullptr;
    ThemedLabel *m_saveError = nullptr;
};
