#pragma once

// A window holding the markdown editor, as the editor's widget tests drive it.
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

namespace MarkdownEditorTesting {

inline QString shown(const QTextDocument &document)
{
    QString text = document.toRawText();
    text.replace(QChar(0x2029), QLatin1Char('\n'));
    return text;
}

// A window holding the editor, shown and active with the focus in the text, so that shortcuts,
// focus and key propagation behave as on a desktop. Keys the editor leaves alone reach the window.
class Host : public QWidget {
public:
    MarkdownRichTextEditor *editor = new MarkdownRichTextEditor(this);
    QList<QKeyCombination> unhandledKeys;

    Host()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(editor);
        resize(520, 420);
    }

    bool showWithFocus()
    {
        show();
        activateWindow();
        if (!QTest::qWaitForWindowActive(this))
            return false;
        editor->textView()->setFocus(Qt::MouseFocusReason);
        return editor->textView()->hasFocus();
    }

    MarkdownTextView *text() const { return editor->textView(); }
    QString shownText() const { return shown(*text()->document()); }

    void load(const QString &markdown, int caret = -1)
    {
        editor->setMarkdown(markdown);
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(caret < 0 ? text()->document()->characterCount() - 1 : caret);
        text()->setTextCursor(cursor);
    }

    void select(int start, int end)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        text()->setTextCursor(cursor);
    }

    QAbstractButton *button(const QString &toolTip) const
    {
        for (QAbstractButton *candidate : editor->findChildren<QAbstractButton *>())
            if (candidate->toolTip() == toolTip)
                return candidate;
        return nullptr;
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // QTest presses the modifier keys on their own first; those say nothing here.
        static const QList<int> modifierKeys{Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta};
        if (!modifierKeys.contains(event->key()))
            unhandledKeys.append(event->keyCombination());
    }
};

// The markdown at each report of an edit, read as a host reading the value at once would read it.
class Reports : public QStringList {
public:
    explicit Reports(MarkdownRichTextEditor *editor)
    {
        QObject::connect(editor, &MarkdownRichTextEditor::markdownEdited, &m_receiver,
                         [this, editor] { append(editor->markdown()); });
    }

private:
    QObject m_receiver;
};

// Where the editor's lines start around its tokens.
struct LineFaults {
    QStringList broken;     // tokens a line starts inside: "{{VAR:project-|name}}"
    QStringList movedEarly; // tokens that start a line though they fitted at the end of the one before
    int movedTokens = 0;    // tokens that start a line other than their block's first
    QStringList stranded;   // characters widened to move a token that start a line themselves
    QStringList uncoloured; // tokens with a character drawn without the token's colours: "{{VAR:a}|}"
};

// Paints the text view a page at a time from its top to its end, as scrolling through it does, and
// then reads every token's place in the blocks' layouts.
inline LineFaults paintEveryLine(MarkdownRichTextEditor &editor)
{
    MarkdownTextView *view = editor.textView();
    QTextDocument *document = view->document();
    // The whole text laid out at once, not a step at a time while the pages go by.
    const auto layOutAll = [document] {
        (void)document->documentLayout()->blockBoundingRect(document->lastBlock());
    };
    layOutAll();
    QScrollBar *scroll = view->verticalScrollBar();
    for (int top = 0;; top += scroll->pageStep()) {
        scroll->setValue(top);
        // A paint that moved lines asks for another, as the window gets it after the first.
        for (qreal height = -1; height != document->size().height();) {
            height = document->size().height();
            view->viewport()->repaint();
        }
        if (scroll->value() >= scroll->maximum())
            break;
    }
    layOutAll();
    LineFaults faults;
    const qreal blank = QFontMetricsF(document->defaultFont()).horizontalAdvance(QLatin1Char(' '));
    for (const auto &[start, length] : editor.tokenRanges()) {
        const QTextBlock block = document->findBlock(start);
        const QTextLayout *layout = block.layout();
        const int first = start - block.position();
        const QTextLine line = layout->lineForTextPosition(first);
        const QTextLine last = layout->lineForTextPosition(first + length - 1);
        const QString text = block.text();
        if (!line.isValid() || !last.isValid()) {
            faults.broken << QStringLiteral("(not laid out) ") + text;
            continue;
        }
        for (int at = first; at < first + length; ++at) {
            bool coloured = false;
            for (const QTextLayout::FormatRange &range : layout->formats())
                if (range.start <= at && at < range.start + range.length &&
                    range.format.hasProperty(MarkdownAttribute::tokenHighlight))
                    coloured = true;
            if (!coloured) {
                faults.uncoloured << text.mid(first, at - first) + QLatin1Char('|') +
                                         text.mid(at, first + length - at);
                break;
            }
        }
        if (line.textStart() != first && last.lineNumber() != line.lineNumber()) {
            const int next = layout->lineAt(line.lineNumber() + 1).textStart();
            faults.broken << text.mid(first, next - first) + QLatin1Char('|') +
                                 text.mid(next, first + length - next);
        } else if (line.textStart() == first && line.lineNumber() > 0) {
            ++faults.movedTokens;
            const QTextLine before = layout->lineAt(line.lineNumber() - 1);
            const qreal width =
                line.cursorToX(std::min(first + length, line.textStart() + line.textLength())) -
                line.cursorToX(first);
            if (before.naturalTextWidth() + 2 * blank + width < before.width())
                faults.movedEarly << text.mid(first, length);
        }
    }
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        for (const QTextLayout::FormatRange &range : layout->formats()) {
            const bool widened = range.format.fontLetterSpacing() > 0 || range.format.fontWordSpacing() > 0;
            const QTextLine line = layout->lineForTextPosition(range.start);
            if (widened && line.isValid() && line.lineNumber() > 0 && line.textStart() == range.start)
                faults.stranded << block.text().mid(range.start, 12);
        }
    }
    return faults;
}

// The shown form with a caret ("|") or a selection ("[", "]") read into positions.
inline std::pair<int, int> marks(const QString &marked)
{
    if (const qsizetype caret = marked.indexOf(QLatin1Char('|')); caret >= 0)
        return {int(caret), int(caret)};
    return {int(marked.indexOf(QLatin1Char('['))), int(marked.indexOf(QLatin1Char(']'))) - 1};
}

} // namespace MarkdownEditorTesting
