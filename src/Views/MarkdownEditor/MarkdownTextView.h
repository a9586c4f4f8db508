#pragma once

#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QTextEdit>

#include <functional>
#include <optional>

class QMenu;

// The text view of the markdown editor. Before the standard handling it routes Ctrl+Z and
// Ctrl+Shift+Z (also with Alt) to undo and redo, offers Tab, Return, Escape and Up/Down to the
// completion popup, and continues lists on Return. Its document keeps one line per block: pastes
// arrive as plain text whose line ends become block breaks, and a modified Return breaks the block
// instead of inserting a line separator. Ctrl+Return is left to the host (the prompt editor's Run).
// It paints the background of inline code from its palette, so light and dark both apply.
class MarkdownTextView : public QTextEdit {
    Q_OBJECT

public:
    explicit MarkdownTextView(QWidget *parent = nullptr);

    // Called after an edit the view makes by itself (its undo and redo keys, list continuation).
    void setOnShortcutEdit(std::function<void()> action) { m_onShortcutEdit = std::move(action); }
    // Called before the text in `area` (the viewport's coordinates) is painted, once it is laid out.
    void setBeforePaint(std::function<void(const QRect &)> action) { m_beforePaint = std::move(action); }
    // Offers a popup key; true when the popup took it.
    void setOnCompletionCommand(std::function<bool(MarkdownCompletionCommand)> action)
    {
        m_onCompletionCommand = std::move(action);
    }

    // The popup on screen, written by the editor; the arrows read it.
    const std::optional<MarkdownCompletionContext> &currentCompletionContext() const
    {
        return m_completionContext;
    }
    void setCurrentCompletionContext(std::optional<MarkdownCompletionContext> context)
    {
        m_completionContext = std::move(context);
    }

    // Return on a list item; true when it continued or ended the list.
    bool continueListOnReturn();

    // True during an edit the view makes by itself: its change signals are followed by
    // onShortcutEdit, which reports it.
    bool isMakingShortcutEdit() const { return m_makingShortcutEdit; }
    // True once for the first change after the view took the focus: editing began.
    bool takeEditingBegan();

    // The context menu: Cut, Copy, Paste, a separator and Select All, owned by the caller.
    QMenu *createClipboardMenu(QWidget *parent);

    // The document positions from the start of the first laid-out line `area` (the viewport's
    // coordinates) reaches to the end of the last one; none when it reaches no line.
    struct LineSpan {
        int first = 0;
        int last = 0;
    };
    std::optional<LineSpan> linesIn(const QRect &area) const;

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    bool offer(MarkdownCompletionCommand command);
    // Return with a modifier: the popup may take it, else a plain block break.
    void insertNewline(QKeyEvent *event);
    void paintInlineCodeBackgrounds(const QRect &area);

    std::function<void()> m_onShortcutEdit;
    std::function<void(const QRect &)> m_beforePaint;
    std::function<bool(MarkdownCompletionCommand)> m_onCompletionCommand;
    std::optional<MarkdownCompletionContext> m_completionContext;
    bool m_makingShortcutEdit = false;
    // Whether the text is the one being edited, which a menu or a window switch does not end.
    bool m_hasEditingFocus = false;
    bool m_editingBeganPending = false;
};
