/*
 * Draws one string in the first font size that fits the label's width, and reports a height to
 * match. fittedFont is the shared decision: heightForWidth, isTruncated and paintEvent each call
 * it anew for their width, so measuring and painting agree without a cached result. A label
 * limited to one line is judged by its plain advance, while other labels are laid out with
 * QTextLayout. A new text also asks the parent layout for a new height, whereas colour, role and
 * alignment just repaint.
 */
#include "Views/Dashboard/FittingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace {

// Words are kept whole while the font can still shrink; only text that does not fit at the
// smallest size breaks inside a word.
QTextOption wrapping(QTextOption::WrapMode mode = QTextOption::WrapAtWordBoundaryOrAnywhere)
{
    QTextOption option;
    option.setWrapMode(mode);
    return option;
}

QFont scaled(QFont font, qreal pixelSize)
{
    // QFont accepts pixel sizes above zero only, hence the floor at 1. Rounding down keeps the
    // font from coming out larger than the size asked for.
    font.setPixelSize(qMax(1, int(std::floor(pixelSize))));
    return font;
}

} // namespace

FittingLabel::FittingLabel(const QFont &font, int maximumLines, qreal minimumScale, ThemeColor role,
                           QWidget *parent)
    : QWidget(parent), m_font(font), m_maximumLines(maximumLines), m_minimumScale(minimumScale), m_role(role)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void FittingLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void FittingLabel::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

void FittingLabel::setRole(ThemeColor role)
{
    m_role = role;
    update();
}

QColor FittingLabel::currentColor() const
{
    // A fixed colour wins over the role, so setRole shows no effect until setColor is given an
    // empty optional.
    return m_color ? *m_color : Theme::colorFor(this, m_role);
}

void FittingLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

int FittingLabel::lineCount(const QFont &font, qreal width) const
{
    // An empty text still counts as one line, so the label keeps its height when the text is
    // cleared.
    if (m_text.isEmpty())
        return 1;
    QTextLayout layout(m_text, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return qMax(1, lines);
}

bool FittingLabel::fitsWholeWords(const QFont &font, qreal width) const
{
    QTextLayout layout(m_text, font);
    layout.setTextOption(wrapping(QTextOption::WordWrap));
    layout.beginLayout();
    int lines = 0;
    bool fits = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        // Under WordWrap a word wider than the line stays whole and sticks out, which the natural
        // width reveals. The 0.01 absorbs rounding in the measured widths.
        fits = fits && line.naturalTextWidth() <= width + 0.01;
        ++lines;
    }
    layout.endLayout();
    return fits && (m_maximumLines <= 0 || lines <= m_maximumLines);
}

QFont FittingLabel::fittedFont(qreal width) const
{
    // A font set in points reports a pixel size of -1; its metrics height then stands in as the
    // starting size.
    const qreal size = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height();
    const auto fits = [&](const QFont &font) {
        if (m_maximumLines == 1)
            return QFontMetricsF(font).horizontalAdvance(m_text) <= width;
        return fitsWholeWords(font, width);
    };
    if (fits(m_font) || m_minimumScale >= 1)
        return m_font;
    const qreal smallest = size * m_minimumScale;
    // Sizes drop one pixel at a time. From 15 with a minimum scale of 0.7 the limit is 10.5, so
    // 14, 13, 12 and 11 are tried, and the fallback below the loop rounds down to 10.
    for (qreal candidate = size - 1; candidate >= smallest; candidate -= 1) {
        const QFont font = scaled(m_font, candidate);
        if (fits(font))
            return font;
    }
    return scaled(m_font, smallest);
}

bool FittingLabel::isTruncated(qreal width) const
{
    const QFont font = fittedFont(width);
    if (m_maximumLines == 1)
        return QFontMetricsF(font).horizontalAdvance(m_text) > width;
    return m_maximumLines > 0 && lineCount(font, width) > m_maximumLines;
}

QSize FittingLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_font);
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(metrics.height())));
}

QSize FittingLabel::minimumSizeHint() const
{
    return QSize(0, int(std::ceil(QFontMetricsF(m_font).height())));
}

int FittingLabel::heightForWidth(int width) const
{
    const QFont font = fittedFont(width);
    int lines = lineCount(font, width);
    if (m_maximumLines > 0)
        lines = qMin(lines, m_maximumLines);
    // A shrunk single line keeps the height of its full size, so nothing below it moves.
    if (m_maximumLines == 1)
        return int(std::ceil(QFontMetricsF(m_font).height()));
    return int(std::ceil(QFontMetricsF(font).lineSpacing() * lines));
}

void FittingLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(currentColor());
    const qreal width = this->width();
    const QFont font = fittedFont(width);
    painter.setFont(font);
    const QFontMetricsF metrics(font);

    // Breaks the text with the same options and width as lineCount, so the lines painted are the
    // lines heightForWidth counted.
    QTextLayout layout(m_text, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    QList<QTextLine> lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(qMax(1.0, width));
        lines.append(line);
    }
    layout.endLayout();

    const int shown = m_maximumLines > 0 ? qMin(int(lines.size()), m_maximumLines) : int(lines.size());
    const qreal lineHeight = metrics.lineSpacing();
    const qreal top = m_maximumLines == 1 ? (height() - metrics.height()) / 2 : 0;
    for (int i = 0; i < shown; ++i) {
        const QTextLine &line = lines.at(i);
        QString text = m_text.mid(line.textStart(), line.textLength());
        // The last line shown takes the whole rest of the text when lines are left over. That
        // makes it too wide, so elidedText ends it with an ellipsis.
        if (i == shown - 1 && shown < lines.size())
            text = m_text.mid(line.textStart());
        // Line ends keep their break; the trailing space would count against the width.
        text = text.trimmed();
        text = metrics.elidedText(text, Qt::ElideRight, width);
        const qreal textWidth = metrics.horizontalAdvance(text);
        qreal x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (width - textWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = width - textWidth;
        painter.drawText(QPointF(x, top + i * lineHeight + metrics.ascent()), text);
    }
}
