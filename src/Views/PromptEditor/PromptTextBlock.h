#pragma once

#include <QPointer>
#include <QWidget>

class ElidedLabel;
class MarkdownRichTextEditor;
class PromptTextEditing;
class PromptWorkingCopy;
class PromptsViewModelInterface;
class SnippetsViewModel;

// The prompt's text under the AI profile section: "Prompt", the markdown editor (every prompt of
// the library and every snippet offered for completion; at least 220 high, 260 to start) and the
// one-line hint on the token syntax.
class PromptTextBlock : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal editorMinimumHeight = 220;
    static constexpr qreal editorStartHeight = 260;

    // `prompts` and `snippets` may be null (no completions then); all must outlive the block.
    PromptTextBlock(PromptWorkingCopy &copy, PromptTextEditing &text, PromptsViewModelInterface *prompts,
                    SnippetsViewModel *snippets, QWidget *parent = nullptr);
    // Hands a text the copy has not taken yet over while the editor still holds it.
    ~PromptTextBlock() override;

    MarkdownRichTextEditor *editor() const { return m_editor; }
    ElidedLabel *hint() const { return m_hint; }
    // The editor's height while this screen lives; never stored with the prompt.
    qreal promptEditorHeight() const { return m_promptEditorHeight; }

private:
    void hydrate();

    PromptWorkingCopy &m_copy;
    // The copy may go first (the prompt editor deletes its controller before its widgets).
    QPointer<PromptWorkingCopy> m_copyGuard;
    PromptTextEditing &m_text;
    MarkdownRichTextEditor *m_editor;
    ElidedLabel *m_hint;
    qreal m_promptEditorHeight = editorStartHeight;
};
