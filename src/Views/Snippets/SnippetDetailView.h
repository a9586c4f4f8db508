#pragma once

#include "Views/Contracts/DetailScreens.h"

class AccessibilityAnnouncer;
class CopyFeedbackButton;
class DeleteButton;
class EditableNameField;
class MarkdownRichTextEditor;
class Motion;
class ElidedLabel;
class PromptsViewModelInterface;
class QLineEdit;
class QScrollArea;
class QShortcut;
class SavedBadge;
class SnippetEditorModel;
class SnippetUsageSection;
class ThemedLabel;

// The snippet editor: the header (name, prompt references, "Saved", delete), a divider, and the
// scrolling column of the code row with its copy button and message, the content editor, the
// prompts using the snippet and the snippets model's last failure. The window keeps one and hands
// it each selected snippet (setSnippet); the model it owns decides whether that loads it. Every
// field reports user edits only; the model's values come back under signal blockers. Ctrl+Delete
// asks to delete, Ctrl+Shift+C copies the reference. The list column beside it presents the delete
// confirmation.
class SnippetDetailView : public SnippetDetailScreen {
    Q_OBJECT

public:
    static constexpr int deleteButtonSide = 30;
    static constexpr int codeMinimumWidth = 80;

    // Takes `model` as its child. `prompts` (the prompt completions), `announcer` and `motion` must
    // outlive the view.
    SnippetDetailView(SnippetEditorModel *model, PromptsViewModelInterface &prompts,
                      AccessibilityAnnouncer &announcer, const Motion &motion, QWidget *parent = nullptr);
    ~SnippetDetailView() override;

    void setSnippet(const Snippet &snippet) override;

    SnippetEditorModel &model() const { return *m_model; }
    EditableNameField *titleField() const { return m_title; }
    ElidedLabel *referenceText() const { return m_references; }
    SavedBadge *savedBadge() const { return m_saved; }
    DeleteButton *deleteButton() const { return m_delete; }
    QLineEdit *codeField() const { return m_code; }
    CopyFeedbackButton *copyButton() const { return m_copy; }
    ThemedLabel *codeMessage() const { return m_codeMessage; }
    MarkdownRichTextEditor *contentEditor() const { return m_content; }
    ThemedLabel *contentMessage() const { return m_contentMessage; }
    SnippetUsageSection *usageSection() const { return m_usage; }
    ThemedLabel *validationMessage() const { return m_validation; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QShortcut *deleteShortcut() const { return m_deleteShortcut; }
    QShortcut *copyShortcut() const { return m_copyShortcut; }

private:
    void showLoaded();
    void showEdited();
    void showCodeMessage();
    void showContentMessage();
    void showSettledCodeError();
    void fitCodeWidth();
    void showValidationMessage();
    void showReferenceCount();
    void showUsage();

    SnippetEditorModel *m_model;
    AccessibilityAnnouncer &m_announcer;
    EditableNameField *m_title = nullptr;
    ElidedLabel *m_references = nullptr;
    SavedBadge *m_saved = nullptr;
    DeleteButton *m_delete = nullptr;
    QLineEdit *m_code = nullptr;
    CopyFeedbackButton *m_copy = nullptr;
    ThemedLabel *m_codeMessage = nullptr;
    MarkdownRichTextEditor *m_content = nullptr;
    ThemedLabel *m_contentMessage = nullptr;
    SnippetUsageSection *m_usage = nullptr;
    ThemedLabel *m_validation = nullptr;
    QScrollArea *m_scroll = nullptr;
    QShortcut *m_deleteShortcut = nullptr;
    QShortcut *m_copyShortcut = nullptr;
};
