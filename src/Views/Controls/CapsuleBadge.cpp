/*
 * Paints a word in a capsule and keeps the widget's size and accessible name in step with that
 * word. A new text asks for a new layout and a repaint; a new colour only repaints, as the size
 * hint depends on the text, font and padding alone.
 */
#include "Views/Controls/CapsuleBadge.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QPainter>

CapsuleBadge::CapsuleBadge(const QString &text, const QFont &font, QSize padding, QWidget *parent)
    : QWidget(parent), m_text(text), m_padding(padding)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Read as the words it shows, unless its owner names it otherwise.
    Accessibility::setRole(this, QAccessible::StaticText);
    Accessibility::setLabel(this, text);
}

void CapsuleBadge::setText(const QString &text)
{
    if (text == m_text)
        return;
    // Must run before m_text changes: a name still equal to the old word follows the new one,
    // while a name the owner chose stays.
    if (accessibleName() == m_text)
        Accessibility::setLabel(this, text);
    m_text = text;
    updateGeometry();
    update();
}

void CapsuleBadge::setTint(ThemeColor tint)
{
    m_tint = tint;
    update();
}

void CapsuleBadge::setColor(const std::optional<QColor> &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize CapsuleBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(m_text), metrics.height()) + m_padding;
}

void CapsuleBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    if (m_color) {
        painter.setPen(QPen(*m_color, 1));
        painter.setBrush(Qt::NoBrush);
        // Half the pen's width is taken off each side so that the outline is not cut at the
        // widget's edge. At height 20 the outline's rectangle is 19 high with radius 9.5, so the
        // ends stay round.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
        painter.setPen(*m_color);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::faded(Theme::colorFor(this, m_tint), 0.1));
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(Theme::textColorFor(this, m_tint));
    }
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
