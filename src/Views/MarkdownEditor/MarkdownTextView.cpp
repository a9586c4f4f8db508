#include "Views/MarkdownEditor/MarkdownTextView.h"

#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownFormatting.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr Qt::KeyboardModifiers significantModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Every line end the stored format knows becomes "\n", which the document turns into a block break,
// so that no U+2028 or U+0085 hides inside a block. One pass: a replace per kind of line end would
// copy a long paste several times.
QString withBlockBreaks(const QString &text)
{
    QString result;
    result.reserve(text.size());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r') {
            result.append(QLatin1Char('\n'));
            if (i + 1 < size && text.at(i + 1) == u'\n')
                ++i;
        } else if (c == 0x0085 || c == 0x2028 || c == 0x2029) {
            result.append(QLatin1Char('\n'));
        } else if (c != 0xFFFC) { // an object (an image) has no text to paste
            result.append(QChar(c));
        }
    }
    return result;
}

bool isInlineCode(const QTextCharFormat &format)
{
    return format.property(MarkdownAttribute::inlineCode).toBool();
}

} // namespace

MarkdownTextView::MarkdownTextView(QWidget *parent) : QTextEdit(parent)
{
    setAutoFormatting(QTextEdit::AutoNone);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setTabChangesFocus(false);
    Accessibility::setHint(this,
                           QStringLiteral("Tab inserts a tab. Ctrl+Tab moves to the next control, "
                                          "Ctrl+Shift+Tab to the previous one, the formatting toolbar."));
    // The editor draws the field's background; the text view stays clear.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDefaultFont(bodyFont());
    document()->setDocumentMargin(8);
    setFont(bodyFont());
    // "-" + tab and "12." + tab line their items up at the first stop.
    setTabStopDistance(28);
    setCurrentCharFormat(blockAttributes(0, true));
}

bool MarkdownTextView::takeEditingBegan()
{
    const bool began = m_editingBeganPending;
    m_editingBeganPending = false;
    return began;
}

void MarkdownTextView::focusInEvent(QFocusEvent *event)
{
    if (!m_hasEditingFocus) {
        m_hasEditingFocus = true;
        m_editingBeganPending = true;
    }
    QTextEdit::focusInEvent(event);
}

void MarkdownTextView::focusOutEvent(QFocusEvent *event)
{
    // A menu opening or another window coming to the front leaves the text the one being edited.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) {
        m_hasEditingFocus = false;
        m_editingBeganPending = false;
    }
    QTextEdit::focusOutEvent(event);
}

bool MarkdownTextView::offer(MarkdownCompletionCommand command)
{
    return m_onCompletionCommand && m_onCompletionCommand(command);
}

bool MarkdownTextView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & significantModifiers;
        // The undo and redo keys stay with the text even where a menu action uses them; Escape
        // too while the popup is up, so that it closes the popup rather than the window.
        if (((modifiers & Qt::ControlModifier) && key->key() == Qt::Key_Z) ||
            (modifiers == Qt::NoModifier && key->key() == Qt::Key_Escape && m_completionContext)) {
            key->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void MarkdownTextView::keyPressEvent(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & significantModifiers;
    const bool unmodified = modifiers == Qt::NoModifier;
    const int key = event->key();
    const bool isReturn = key == Qt::Key_Return || key == Qt::Key_Enter;

    if ((modifiers & Qt::ControlModifier) && key == Qt::Key_Z) {
        m_makingShortcutEdit = true;
        if (modifiers & Qt::ShiftModifier)
            redo();
        else
            undo();
        m_makingShortcutEdit = false;
        if (m_onShortcutEdit)
            m_onShortcutEdit();
        event->accept();
        return;
    }

    if (unmodified) {
        std::optional<MarkdownCompletionCommand> command;
        if (key == Qt::Key_Tab || isReturn)
            command = MarkdownCompletionCommand::accept;
        else if (key == Qt::Key_Escape)
            command = MarkdownCompletionCommand::dismiss;
        else if (key == Qt::Key_Down)
            command = MarkdownCompletionCommand::next;
        else if (key == Qt::Key_Up)
            command = MarkdownCompletionCommand::previous;
        if (command && offer(*command)) {
            event->accept();
            return;
        }
    }

    if (isReturn) {
        if (modifiers & Qt::ControlModifier) {
            event->ignore();
            return;
        }
        if (!unmodified) {
            insertNewline(event);
            return;
        }
        if (continueListOnReturn()) {
            if (m_onShortcutEdit)
                m_onShortcutEdit();
            event->accept();
            return;
        }
        QTextEdit::keyPressEvent(event);
        return;
    }

    if (unmodified && (key == Qt::Key_Left || key == Qt::Key_Right) && m_completionContext) {
        const int end = int(m_completionContext->location + m_completionContext->length);
        QTextEdit::keyPressEvent(event);
        if (textCursor().position() != end)
            offer(MarkdownCompletionCommand::dismiss);
        return;
    }

    // Tab writes a tab here, so Ctrl+Tab and Ctrl+Shift+Tab leave the text for the next or
    // previous control, as in other Qt text fields.
    if ((modifiers & Qt::ControlModifier) && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        QWidget::focusNextPrevChild(key == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier));
        event->accept();
        return;
    }

    QTextEdit::keyPressEvent(event);
}

void MarkdownTextView::insertNewline(QKeyEvent *event)
{
    if (offer(MarkdownCompletionCommand::accept)) {
        event->accept();
        return;
    }
    // QTextEdit would put U+2028 inside the block for Shift+Return; the document keeps one line per
    // block, so every Return that gets here breaks the block.
    QKeyEvent plainReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QTextEdit::keyPressEvent(&plainReturn);
    event->setAccepted(plainReturn.isAccepted());
}

bool MarkdownTextView::continueListOnReturn()
{
    if (textCursor().hasSelection())
        return false;
    m_makingShortcutEdit = true;
    const ListContinuation continuation = ::continueListOnReturn(textCursor());
    m_makingShortcutEdit = false;
    if (!continuation.handled)
        return false;
    setCurrentCharFormat(continuation.typingFormat);
    ensureCursorVisible();
    return true;
}

QMenu *MarkdownTextView::createClipboardMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const bool editable = !isReadOnly();
    const bool selected = textCursor().hasSelection();
    QAction *cut = menu->addAction(QStringLiteral("Cut"), this, &QTextEdit::cut);
    cut->setEnabled(editable && selected);
    QAction *copy = menu->addAction(QStringLiteral("Copy"), this, &QTextEdit::copy);
    copy->setEnabled(selected);
    QAction *paste = menu->addAction(QStringLiteral("Paste"), this, &QTextEdit::paste);
    paste->setEnabled(editable && canPaste());
    menu->addSeparator();
    QAction *selectAll = menu->addAction(QStringLiteral("Select All"), this, &QTextEdit::selectAll);
    selectAll->setEnabled(!document()->isEmpty());
    return menu;
}

void MarkdownTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createClipboardMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

bool MarkdownTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return source && (source->hasText() || source->hasHtml());
}

void MarkdownTextView::insertFromMimeData(const QMimeData *source)
{
    if (!source)
        return;
    // Only the plain text: no fonts, colours, images, tables or lists from elsewhere.
    const QString text = source->hasText()   ? source->text()
                         : source->hasHtml() ? QTextDocumentFragment::fromHtml(source->html()).toPlainText()
                                             : QString();
    if (text.isEmpty())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(withBlockBreaks(text));
    setTextCursor(cursor);
    ensureCursorVisible();
}

void MarkdownTextView::paintEvent(QPaintEvent *event)
{
    if (m_beforePaint)
        m_beforePaint(event->rect());
    paintInlineCodeBackgrounds(event->rect());
    QTextEdit::paintEvent(event);
}

void MarkdownTextView::mousePressEvent(QMouseEvent *event)
{
    QTextEdit::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || event->modifiers() != Qt::NoModifier ||
        textCursor().hasSelection())
        return;
    // A character widened to move a token to the next line shows its glyph and then room up to
    // the line's end. The hit test puts the caret before it up to the middle of that room, which
    // for a token's closing brace is inside the token: past the glyph's middle, it goes after.
    QTextCursor caret = textCursor();
    const QTextBlock block = caret.block();
    const QTextLayout *layout = block.layout();
    const int at = caret.position() - block.position();
    if (!layout || at >= block.length() - 1)
        return;
    for (const QTextLayout::FormatRange &range : layout->formats()) {
        const qreal spacing = range.format.fontLetterSpacing();
        if (at < range.start || at >= range.start + range.length || spacing <= 0 ||
            range.format.fontLetterSpacingType() != QFont::AbsoluteSpacing)
            continue;
        const QTextLine line = layout->lineForTextPosition(at);
        if (!line.isValid() || layout->lineForTextPosition(at + 1).lineNumber() != line.lineNumber())
            return;
        const qreal x = event->position().x() + horizontalScrollBar()->value() - layout->position().x();
        const qreal left = line.cursorToX(at);
        const qreal glyph = line.cursorToX(at + 1) - left - spacing;
        if (x > left + glyph / 2) {
            caret.setPosition(block.position() + at + 1);
            setTextCursor(caret);
        }
        return;
    }
}

std::optional<MarkdownTextView::LineSpan> MarkdownTextView::linesIn(const QRect &area) const
{
    // Found by halving over the blocks' rectangles, which follow one another down the page: a hit
    // test at a point between two blocks (their spacing) walks every block after it, on each paint.
    // Blocks not laid out yet (the tail of a long text while the layout catches up) count as below.
    const QTextDocument *doc = document();
    const qreal top = area.top() + verticalScrollBar()->value();
    const qreal bottom = area.bottom() + verticalScrollBar()->value();
    const int count = doc->blockCount();
    const auto firstBlockWhere = [&](const auto &holds) {
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = low + (high - low) / 2;
            const QTextLayout *lines = doc->findBlockByNumber(middle).layout();
            if (!lines || lines->lineCount() == 0 ||
                holds(lines->boundingRect().translated(lines->position())))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const int firstBlock = firstBlockWhere([&](const QRectF &rect) { return rect.bottom() >= top; });
    const int lastBlock = firstBlockWhere([&](const QRectF &rect) { return rect.top() > bottom; }) - 1;
    if (firstBlock >= count || lastBlock < firstBlock)
        return std::nullopt;

    // Within the two blocks, by their lines; a block's rectangle may reach past its lines.
    struct Line {
        QRectF rect;
        int start;
        int end;
    };
    const auto linesOf = [doc](int number) {
        QList<Line> lines;
        const QTextBlock block = doc->findBlockByNumber(number);
        const QTextLayout *layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const int start = block.position() + line.textStart();
            lines.append({line.rect().translated(layout->position()), start, start + line.textLength()});
        }
        return lines;
    };
    std::optional<int> first;
    for (const Line &line : linesOf(firstBlock)) {
        if (line.rect.bottom() >= top) {
            first = line.start;
            break;
        }
    }
    if (!first && firstBlock + 1 < count)
        first = doc->findBlockByNumber(firstBlock + 1).position();
    std::optional<int> last;
    const QList<Line> endLines = linesOf(lastBlock);
    for (auto line = endLines.crbegin(); line != endLines.crend(); ++line) {
        if (line->rect.top() <= bottom) {
            last = line->end;
            break;
        }
    }
    if (!last && lastBlock > 0) {
        const QTextBlock before = doc->findBlockByNumber(lastBlock - 1);
        last = before.position() + before.length() - 1;
    }
    if (!first || !last || *first > *last)
        return std::nullopt;
    return LineSpan{*first, *last};
}

void MarkdownTextView::paintInlineCodeBackgrounds(const QRect &area)
{
    const std::optional<LineSpan> lines = linesIn(area);
    if (!lines)
        return;
    QTextDocument *doc = document();
    const int first = lines->first;
    const int last = lines->last;
    const QPoint offset(horizontalScrollBar()->value(), verticalScrollBar()->value());
    QColor background = Theme::colorFor(this, ThemeColor::secondaryLabel);
    background.setAlphaF(0.12f);
    QPainter painter(viewport());
    painter.translate(-offset);
    const QTextBlock end = doc->findBlock(last).next();
    for (QTextBlock block = doc->findBlock(first); block.isValid() && block != end; block = block.next()) {
        const QTextLayout *lines = block.layout();
        if (!lines || lines->lineCount() == 0)
            continue;
        const QPointF origin = lines->position();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !isInlineCode(fragment.charFormat()))
                continue;
            const int from = fragment.position() - block.position();
            const int to = from + fragment.length();
            for (int i = 0; i < lines->lineCount(); ++i) {
                const QTextLine line = lines->lineAt(i);
                const int lineStart = line.textStart();
                const int lineEnd = lineStart + line.textLength();
                if (to <= lineStart || from >= lineEnd)
                    continue;
                const qreal x1 = line.cursorToX(std::max(from, lineStart));
                const qreal x2 = line.cursorToX(std::min(to, lineEnd));
                painter.fillRect(QRectF(origin.x() + std::min(x1, x2), origin.y() + line.y(),
                                        std::abs(x2 - x1), line.height()),
                                 background);
            }
        }
    }
}
