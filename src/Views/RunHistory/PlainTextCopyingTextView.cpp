#include "Views/RunHistory/PlainTextCopyingTextView.h"

#include "Views/Style/SchemeFollower.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QMimeData>
#include <QPointer>
#include <QTextBlock>
#include <QTextLayout>
#include <QThread>
#include <QTimer>

#include <cmath>

PlainTextCopyingTextView::PlainTextCopyingTextView(QWidget *parent) : QTextEdit(parent)
{
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    m_colorRuns = colorRuns;
    m_role = role;
    setPlainText(text);
    applyColors();
    scheduleHeightReport();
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
    // The editor lays the new document out a step per turn from here, as it does after setPlainText.
    setDocument(shown);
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
    document->setPlainText(text);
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
    // Block by block from the top: the layout lays out only as far as the block asked for, where
    // the document's size would lay out the whole text at once.
    QAbstractTextDocumentLayout *layout = document()->documentLayout();
    double bottom = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && bottom < m_heightLimit;
         block = block.next())
        bottom = std::max(bottom, layout->blockBoundingRect(block).bottom());
    return std::ceil(bottom);
}

std::optional<QString> PlainTextCopyingTextView::selectedPlainText() const
{
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return std::nullopt;
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text;
}

QColor PlainTextCopyingTextView::colorAt(int position) const
{
    const QTextBlock block = document()->findBlock(position);
    const int inBlock = position - block.position();
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (inBlock >= range.start && inBlock < range.start + range.length)
            return range.format.foreground().color();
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
    QTextEdit::resizeEvent(event);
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
    auto run = m_colorRuns.cbegin();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const int start = block.position();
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
