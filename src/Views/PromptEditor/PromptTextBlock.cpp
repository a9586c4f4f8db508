#include "Views/PromptEditor/PromptTextBlock.h"

#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/PromptTextEditing.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"
#include "Views/Style/Accessibility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

PromptTextBlock::PromptTextBlock(PromptWorkingCopy &copy, PromptTextEditing &text,
                                 PromptsViewModelInterface *prompts, SnippetsViewModel *snippets,
                                 QWidget *parent)
    : QWidget(parent), m_copy(copy), m_copyGuard(&copy), m_text(text),
      m_editor(new MarkdownRichTextEditor(this)),
      m_hint(new ElidedLabel(tr("Type {{VAR:, {{SNIPPET:, {{PROMPT:, or {{CHAIN: for completions"),
                             Theme::font(TextStyle::caption), ThemeColor::secondaryLabel, this))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *label = new ThemedLabel(tr("Prompt"), ThemeColor::secondaryLabel, this);
    label->setFont(Theme::font(TextStyle::caption));

    m_editor->setObjectName(QStringLiteral("promptBodyField"));
    Accessibility::setLabel(m_editor->textView(), tr("Prompt text"));
    markGuidedDemoTarget(m_editor, GuidedDemoTarget::promptBodyField);
    m_editor->setMinHeight(editorMinimumHeight);
    m_editor->setHeight(m_promptEditorHeight);
    m_editor->setAllowsSnippetCompletions(true);

    auto *hintRow = new QHBoxLayout;
    hintRow->setSpacing(8);
    hintRow->addWidget(new SymbolView(QStringLiteral("info.circle"), 10, SymbolWeight::regular,
                                      ThemeColor::secondaryLabel, this));
    hintRow->addWidget(m_hint, 1);
    hintRow->addSpacing(8);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    stack->addWidget(label);
    stack->addWidget(m_editor);
    stack->addLayout(hintRow);

    connect(m_editor, &MarkdownRichTextEditor::markdownEdited, this, [this] {
        m_text.promptTextEdited({[editor = m_editor] { return editor->markdown(); },
                                 [editor = m_editor] { return editor->markdownSnapshot(); }});
    });
    connect(m_editor, &MarkdownRichTextEditor::heightDragged, this, [this](qreal height) {
        m_promptEditorHeight = height;
        m_editor->setHeight(height);
    });
    connect(m_editor, &MarkdownRichTextEditor::onFocus, this,
            [this] { m_text.handlePromptTextEditingBegan(); });
    connect(&m_copy, &PromptWorkingCopy::editedChanged, this, &PromptTextBlock::hydrate);

    if (prompts) {
        const auto loadPrompts = [this, prompts] { m_editor->setPrompts(prompts->allPrompts()); };
        connect(prompts, &PromptsViewModelInterface::promptsChanged, this, loadPrompts);
        loadPrompts();
    }
    if (snippets) {
        const auto loadSnippets = [this, snippets] { m_editor->setSnippets(snippets->snippets()); };
        connect(snippets, &SnippetsViewModel::snippetsChanged, this, loadSnippets);
        loadSnippets();
    }
    hydrate();
}

PromptTextBlock::~PromptTextBlock()
{
    // Reading the working copy takes in what the editor holds.
    if (m_copyGuard && m_copyGuard->holdsEditorText())
        (void)m_copyGuard->edited();
}

void PromptTextBlock::hydrate()
{
    // Until the prompt's own text is at hand the editor shows none: what it holds is another
    // prompt's, and typing into it would store that under this one.
    const bool loading = m_copy.isLoadingText();
    if (loading != m_editor->isWaitingForText())
        m_editor->setWaitingForText(loading);
    if (loading)
        return;
    // The editor ignores a text equal to its own, so the user's own edits coming back through the
    // working copy (which reads them from the editor) leave the caret and the undo history alone;
    // a text the copy has not taken from the editor yet is the editor's own.
    if (m_copy.holdsEditorText())
        return;
    m_editor->setMarkdown(m_copy.edited().promptText);
}
