#include "Views/RunHistory/PlainTextCopyingTextView.h"

#include "Views/Style/SchemeFollower.h"

#include <QAbstractTextDocumentLayout>
#include <QMimeData>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace {

// A paragraph's state: the lines of the text it holds, shifted left by one, and in the lowest bit
// whether it only continues the line before it on screen. Paragraphs made elsewhere hold -1.
constexpr int continuesLine = 1;
int paragraphState(bool continues, qsizetype lines)
{
    return int(lines << 1) | (continues ? continuesLine : 0);
}
bool continuesALine(const QTextBlock &block)
{
    return block.userState() >= 0 && (block.userState() & continuesLine);
}
int linesHeld(const QTextBlock &block)
{
    return block.userState() >= 0 ? std::max(1, block.userState() >> 1) : 1;
}
// Set on a document made by preparedDocument: the text it shows, and the places where its
// positions part from the text's (QList<int>, ascending): paragraph separators it adds where an
// over-long line is broken, and those that stand for a "\r\n" of the text.
constexpr const char *storedTextProperty = "storedText";
constexpr const char *addedSeparatorsProperty = "addedSeparators";
constexpr const char *joinedLineEndsProperty = "joinedLineEnds";

int countBefore(const QList<int> &places, int position)
{
    return int(std::lower_bound(places.cbegin(), places.cend(), position) - places.cbegin());
}

// `text` with short lines joined into paragraphs of up to `longest` units: a line feed inside a
// paragraph becomes a line separator, which takes its place, so positions stay those of the text.
// An editor keeps one layout object per paragraph and walks them all when its width changes;
// 60,000 one-line paragraphs cost it far more than the same text in 1,500. `breaks` are where
// over-long lines are broken. A text holding carriage returns or separators of its own is left
// as it is, so that its copy stays exactly the text.
std::optional<QString> joinedLines(const QString &text, const QList<qsizetype> &breaks, qsizetype longest)
{
    if (text.contains(u'\r') || text.contains(QChar::LineSeparator) ||
        text.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    QString joined = text;
    auto nextBreak = breaks.cbegin();
    // The length of the paragraph that ends with the line ending at `end`, from `start`.
    const auto lastPiece = [&](qsizetype start, qsizetype end) {
        while (nextBreak != breaks.cend() && *nextBreak <= end) {
            start = std::max(start, *nextBreak);
            ++nextBreak;
        }
        return end - start;
    };
    qsizetype lineEnd = text.indexOf(u'\n');
    if (lineEnd < 0)
        return std::nullopt;
    qsizetype paragraph = lastPiece(0, lineEnd);
    bool joinedAny = false;
    while (lineEnd >= 0) {
        const qsizetype start = lineEnd + 1;
        qsizetype next = text.indexOf(u'\n', start);
        const qsizetype end = next < 0 ? text.size() : next;
        if (paragraph + 1 + (end - start) <= longest) {
            joined[lineEnd] = QChar::LineSeparator;
            paragraph += 1 + (end - start);
            joinedAny = true;
        } else {
            paragraph = lastPiece(start, end);
        }
        lineEnd = next;
    }
    if (!joinedAny)
        return std::nullopt;
    return joined;
}

} // namespace

PlainTextCopyingTextView::PlainTextCopyingTextView(QWidget *parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The editor counts its last line as shown only with a pixel to spare below it: the viewport
    // reaches a pixel past the bottom edge, so that a box sized to its text does not scroll.
    setViewportMargins(0, 0, 0, -1);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    followLayout();
    SchemeFollower::follow(this, [this] { applyColors(); });
}

void PlainTextCopyingTextView::setContent(const QString &text,
                                          const QList<CopyableTextContent::ColorRange> &colorRuns,
                                          ThemeColor role)
{
    setPreparedContent(preparedDocument(text, font(), thread()), colorRuns, role);
}

void PlainTextCopyingTextView::setPreparedContent(PreparedDocument document,
                                                  const QList<CopyableTextContent::ColorRange> &colorRuns,
                                                  ThemeColor role)
{
    QTextDocument *shown = document.release();
    Q_ASSERT(shown->thread() == thread());
    // The editor deletes only the document it made itself; one handed to it before is ours.
    QTextDocument *old = this->document();
    const bool ownsOld = old->parent() == this;
    shown->setParent(this);
    m_colorRuns = colorRuns;
    m_role = role;
    // The editor lays out only the paragraphs it shows, and those a caller asks for.
    setDocument(shown);
    estimateLineCounts();
    if (ownsOld)
        delete old;
    followLayout();
    applyColors();
    scheduleHeightReport();
}

PlainTextCopyingTextView::PreparedDocument
PlainTextCopyingTextView::preparedDocument(const QString &text, const QFont &font, QThread *viewThread)
{
    // Made here, it is moved to the view's thread before anyone there sees it; dropped unused
    // (its view gone), it is deleted there by a later turn.
    PreparedDocument document(new QTextDocument, [](QTextDocument *unused) { unused->deleteLater(); });
    document->setUndoRedoEnabled(false);
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    // An over-long line goes in as several paragraphs, each marked as continuing the one before:
    // the editor lays out a paragraph whole, and copying joins them back.
    const QList<qsizetype> breaks = CopyableTextContent::shownLineBreaks(text);
    const std::optional<QString> joined = joinedLines(text, breaks, CopyableTextContent::longestShownLine);
    const QString &shown = joined ? *joined : text;
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    qsizetype from = 0;
    for (const qsizetype at : breaks) {
        cursor.insertText(shown.sliced(from, at - from));
        cursor.insertBlock();
        cursor.block().setUserState(paragraphState(true, 1));
        from = at;
    }
    cursor.insertText(from == 0 ? shown : shown.sliced(from));
    cursor.endEditBlock();
    // Where the document's positions part from the text's. The document takes "\r\n" as one
    // paragraph break, and a copy is of the text, so those are noted as well as the added breaks.
    QList<int> added;
    QList<int> joinedEnds;
    qsizetype shift = 0;
    auto nextBreak = breaks.cbegin();
    for (qsizetype ending = text.indexOf(QLatin1String("\r\n"));;
         ending = text.indexOf(QLatin1String("\r\n"), ending + 2)) {
        const qsizetype upTo = ending < 0 ? text.size() + 1 : ending;
        for (; nextBreak != breaks.cend() && *nextBreak <= upTo; ++nextBreak)
            added.append(int(*nextBreak + shift++));
        if (ending < 0)
            break;
        // Both characters in one piece of the text: the editor joins them into one break.
        if (nextBreak == breaks.cend() || *nextBreak != ending + 1)
            joinedEnds.append(int(ending + shift--));
    }
    document->setProperty(storedTextProperty, text);
    document->setProperty(addedSeparatorsProperty, QVariant::fromValue(added));
    document->setProperty(joinedLineEndsProperty, QVariant::fromValue(joinedEnds));
    // The editor's own layout, set once the text is in: it lays a paragraph out only when it is
    // shown or measured, never the whole text in steps.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    // Each paragraph's layout object is made here too (the view clears them all when it sets its
    // width, and would make them there), and a paragraph of joined lines notes how many it holds.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        block.layout();
        if (joined)
            block.setUserState(
                paragraphState(continuesALine(block), block.text().count(QChar::LineSeparator) + 1));
    }
    document->moveToThread(viewThread);
    return document;
}

void PlainTextCopyingTextView::setOnHeightChange(std::function<void(double)> onHeightChange, double limit)
{
    m_onHeightChange = std::move(onHeightChange);
    m_heightLimit = limit;
    scheduleHeightReport();
}

double PlainTextCopyingTextView::measuredContentHeight() const
{
    // Block by block from the top, each laid out as it is reached, up to the limit.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    double height = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && height < m_heightLimit;
         block = block.next())
        height += layout->blockBoundingRect(block).height();
    return std::ceil(height);
}

std::optional<QString> PlainTextCopyingTextView::selectedPlainText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    const QTextDocument *shown = document();
    const QVariant stored = shown->property(storedTextProperty);
    if (!stored.isValid()) {
        // A document made elsewhere: its paragraphs end in line feeds.
        QString text = cursor.selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        return text;
    }
    // The characters of the text the selection spans, exactly as they came.
    const QList<int> added = shown->property(addedSeparatorsProperty).value<QList<int>>();
    const QList<int> joinedEnds = shown->property(joinedLineEndsProperty).value<QList<int>>();
    const auto inText = [&](int position) {
        return position - countBefore(added, position) + countBefore(joinedEnds, position);
    };
    const int from = inText(cursor.selectionStart());
    return stored.toString().sliced(from, inText(cursor.selectionEnd()) - from);
}

QColor PlainTextCopyingTextView::colorAt(int position) const
{
    // The paragraphs that continue a line hold no character of the text at their start.
    int shift = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (continuesALine(block))
            ++shift;
        const int inBlock = position + shift - block.position();
        if (inBlock >= block.length())
            continue;
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (inBlock >= range.start && inBlock < range.start + range.length)
                return range.format.foreground().color();
        }
        break;
    }
    return palette().color(QPalette::Text);
}

QMimeData *PlainTextCopyingTextView::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    if (const auto text = selectedPlainText(); text && !text->isEmpty())
        data->setText(*text);
    return data;
}

void PlainTextCopyingTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width has the editor count every paragraph as one line again.
    if (event->size().width() != event->oldSize().width())
        estimateLineCounts();
    scheduleHeightReport();
}

void PlainTextCopyingTextView::applyColors()
{
    QPalette colors = palette();
    colors.setColor(QPalette::Text, Theme::textColorFor(this, m_role));
    colors.setColor(QPalette::Base, Qt::transparent);
    if (colors != palette())
        setPalette(colors);
    if (m_colorRuns.isEmpty())
        return;
    // Colours go onto each paragraph's layout, as a highlighter sets them: the document's text and
    // its undo history stay untouched, and a 100,000-character text is coloured in one pass.
    // Runs are placed in the text: a paragraph that continues a line adds a separator to the
    // document that the text does not have.
    auto run = m_colorRuns.cbegin();
    int shift = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (continuesALine(block))
            ++shift;
        const int start = block.position() - shift;
        const int end = start + block.length() - 1;
        QList<QTextLayout::FormatRange> formats;
        while (run != m_colorRuns.cend() && run->start + run->length <= start)
            ++run;
        for (auto piece = run; piece != m_colorRuns.cend() && piece->start < end; ++piece) {
            if (piece->role == m_role)
                continue;
            const int from = std::max<int>(int(piece->start), start);
            const int to = std::min<int>(int(piece->start + piece->length), end);
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - start;
            range.length = to - from;
            range.format.setForeground(Theme::textColorFor(this, piece->role));
            formats.append(range);
        }
        block.layout()->setFormats(formats);
    }
    document()->markContentsDirty(0, document()->characterCount());
}

void PlainTextCopyingTextView::estimateLineCounts()
{
    // The editor counts a paragraph it has not laid out as one line, and its scroll bar follows
    // those counts: a paragraph of joined lines counts its lines, so that the bar stands for the
    // text before the paragraphs are laid out. Wrapped lines are counted once until then.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    bool changed = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.layout()->lineCount() == 0 && block.isVisible() && block.lineCount() != linesHeld(block)) {
            block.setLineCount(linesHeld(block));
            changed = true;
        }
    }
    // The editor sizes its scroll bar when its layout reports a new size.
    if (changed)
        Q_EMIT layout->documentSizeChanged(layout->documentSize());
}

void PlainTextCopyingTextView::followLayout()
{
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &PlainTextCopyingTextView::scheduleHeightReport, Qt::UniqueConnection);
}

void PlainTextCopyingTextView::scheduleHeightReport()
{
    if (!m_onHeightChange || m_reportScheduled)
        return;
    m_reportScheduled = true;
    // A later turn, never inside the layout pass that caused it; dropped with the view.
    QTimer::singleShot(0, this, [this] {
        m_reportScheduled = false;
        if (m_onHeightChange)
            m_onHeightChange(measuredContentHeight());
    });
}
