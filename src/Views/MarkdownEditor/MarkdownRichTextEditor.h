#pragma once

#include "Models/Prompt.h"
#include "Models/Snippet.h"
#include "Views/MarkdownEditor/MarkdownCompletion.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownFormatting.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QTextCursor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class MarkdownCompletionPopup;
class MarkdownEditorResizeHandle;
class MarkdownTextView;
class MarkdownTokenHighlighter;
class MarkdownTokenPicker;
class QAbstractButton;
class QFrame;
class QLabel;
class StyledTextSnapshotKeeper;

// The field in which prompt texts and snippet contents are written: a toolbar, the text view that
// shows the markdown styled, and a handle that drags the text area's height.
//
// Hosts hold the markdown and the height. setMarkdown is the host's write: it replaces the text
// only when it differs from the editor's markdown, so writing the read value back changes nothing
// (not the text, the caret or the undo history). Every edit is reported once through
// markdownEdited; a load reports nothing. The report carries no text: the markdown is written from
// the document when a host reads it, so that a keystroke into a long text costs no whole-text
// conversion. The height likewise: setHeight is the host's, heightDragged reports the handle's.
class MarkdownRichTextEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal heightCeiling = 900; // wins over a larger minimum
    static constexpr qreal defaultMinimumHeight = 220;
    static constexpr qreal defaultHeight = 260;

    explicit MarkdownRichTextEditor(QWidget *parent = nullptr);
    ~MarkdownRichTextEditor() override;

    void setMarkdown(const QString &markdown);
    // The host's text is not at hand yet: the field is emptied, says that it is loading, and takes
    // no edit from the keyboard or the toolbar until the host lets it go again.
    void setWaitingForText(bool waiting);
    bool isWaitingForText() const;
    // The markdown of the text as it stands: the one loaded, or written from the document on the
    // first read after an edit.
    QString markdown() const;
    // The text as it stands now, to be written out later on any thread: what markdown() would
    // give at this moment, without writing it on this one (the loaded or already written markdown
    // when there is one). The function may run more than once.
    std::function<QString()> markdownSnapshot() const;

    // The text area's height, kept within [minHeight, 900].
    void setHeight(qreal height);
    qreal currentHeight() const { return m_currentHeight; }
    // Raising the minimum raises the height with it.
    void setMinHeight(qreal minimum);
    qreal minHeight() const { return m_minimumHeight; }

    // Candidates for completion and the pickers.
    void setPrompts(const QList<Prompt> &prompts);
    const QList<Prompt> &prompts() const { return m_prompts; }
    void setSnippets(const QList<Snippet> &snippets);
    const QList<Snippet> &snippets() const { return m_snippets; }
    // False hides "Insert snippet".
    void setAllowsSnippetCompletions(bool allows);
    bool allowsSnippetCompletions() const { return m_allowsSnippetCompletions; }

    MarkdownTextView *textView() const { return m_textView; }
    MarkdownEditorResizeHandle *resizeHandle() const { return m_resizeHandle; }
    // The visible line under the text saying how Tab and Ctrl+Tab behave.
    QLabel *keyboardHint() const { return m_keyboardHint; }
    QFrame *completionContainer() const { return m_completionContainer; }
    MarkdownCompletionPopup *completionViewController() const { return m_completionViewController; }
    MarkdownTokenPicker *variablePicker() const { return m_variablePicker.get(); }
    MarkdownTokenPicker *snippetPicker() const { return m_snippetPicker.get(); }
    MarkdownTokenPicker *chainPicker() const { return m_chainPicker.get(); }
    // The highlighted tokens, in document positions.
    const QList<TextRange> &tokenRanges() const;

    // Inserts `text` over the selection, as the pickers do, and reports the result.
    void insertTokenText(const QString &text);
    // A popup key; true when the popup took it (never while the popup is hidden).
    bool handleCompletionCommand(MarkdownCompletionCommand command);
    // Replaces the token being typed with the item's replacement.
    void acceptCompletionItem(const MarkdownCompletionItem &item);
    // One step of a drag of the handle; down (positive) makes the text taller.
    void applyResizeDrag(qreal delta);

    // The toolbar's actions. Each reports the markdown once; each edit is one undo step.
    void undoEditorChange();
    void redoEditorChange();
    void toggleBold();
    void toggleItalic();
    void toggleInlineCode();
    void toggleHeading();
    void toggleBulletedList();
    void toggleNumberedList();
    void showVariablePicker();
    void showSnippetPicker();
    void showChainPicker();

Q_SIGNALS:
    void markdownEdited();
    void heightDragged(qreal height);
    // The first change after the text took the focus: the user began editing.
    void onFocus();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildToolbar();
    QAbstractButton *addToolbarButton(QWidget *toolbar, const QString &symbol, const QString &label,
                                      const QString &identifier, void (MarkdownRichTextEditor::*action)());

    void setEditorMarkdown(const QString &markdown);
    // False when a receiver of the report deleted the editor: the caller must not touch it then.
    [[nodiscard]] bool publishMarkdownChange();
    void markMarkdownStale()
    {
        m_markdownIsStale = true;
        ++m_markdownEdits;
    }
    // Shows the line the caret left as a load would, once the current edit is done.
    void renderLeftLine();
    void onTextChanged();
    void onSelectionChanged();
    void onShortcutEdit();
    void hideCompletionPopup();
    void layoutCompletionContainer();
    void applyFontTraitCommand(FontTrait trait);
    void applyBlockStyleCommand(int level, bool isBody);

    // Token highlighting, the completion popup and the pickers. The full pass is a load's; the
    // highlighter follows each edit over the lines it touched.
    void highlightAllTokens();
    // Before a paint: the tokens in `area` of the text view start a line rather than break inside.
    void keepShownTokensWhole(const QRect &area);
    void updateCompletionPopup();
    std::optional<MarkdownCompletionContext> completionContextForSelection() const;
    // The caret's rectangle in the text area's coordinates, scrolling included.
    QRect completionAnchorRect() const;
    void moveCompletionSelection(int rows);
    std::optional<MarkdownCompletionItem> selectedCompletionItem() const;
    void showTokenPicker(MarkdownTokenPicker *picker, QAbstractButton *button, const QString &heading,
                         const QString &placeholder, const QList<MarkdownCompletionItem> &entries);
    void insertPickedToken(const QString &prefix, MarkdownTokenPicker *picker,
                           const MarkdownCompletionItem &item);

    // The markdown last loaded or written; stale after an edit until the next read.
    mutable QString m_markdownValue;
    mutable bool m_markdownIsStale = false;
    // Counts the changes of the text, so that the markdown a snapshot wrote (markdownSnapshot)
    // serves markdown() while nothing changed since it was taken.
    quint64 m_markdownEdits = 0;
    struct WrittenSnapshot;
    mutable std::shared_ptr<WrittenSnapshot> m_lastSnapshot;
    StyledTextSnapshotKeeper *m_snapshots = nullptr;
    std::optional<QString> m_pendingHostMarkdown;
    QList<Prompt> m_prompts;
    QList<Snippet> m_snippets;
    bool m_allowsSnippetCompletions = true;
    qreal m_minimumHeight = defaultMinimumHeight;
    qreal m_currentHeight = defaultHeight;
    // True while the editor changes its own text: the change flow stays out of it.
    bool m_isLoading = false;
    // True during an edit that the action making it reports itself.
    bool m_isMakingOwnEdit = false;
    // True while markdownEdited is being delivered.
    bool m_isApplyingExternalUpdate = false;
    // The line the caret is on, and one it left whose typed markdown waits to be shown styled.
    QTextCursor m_caretLine;
    std::optional<QTextCursor> m_leftLine;

    MarkdownTextView *m_textView = nullptr;
    QWidget *m_toolbar = nullptr;
    MarkdownEditorResizeHandle *m_resizeHandle = nullptr;
    QLabel *m_keyboardHint = nullptr;
    QFrame *m_completionContainer = nullptr;
    // Where the popup stands, from the text area's top-left corner.
    QRect m_completionFrame;
    MarkdownCompletionPopup *m_completionViewController = nullptr;
    MarkdownTokenHighlighter *m_highlighter = nullptr;
    // Windows of their own, owned here rather than by the widget tree: the editor's children are its
    // own controls.
    std::unique_ptr<MarkdownTokenPicker> m_variablePicker;
    std::unique_ptr<MarkdownTokenPicker> m_snippetPicker;
    std::unique_ptr<MarkdownTokenPicker> m_chainPicker;
    QAbstractButton *m_variableButton = nullptr;
    QAbstractButton *m_snippetButton = nullptr;
    QAbstractButton *m_chainButton = nullptr;
};
