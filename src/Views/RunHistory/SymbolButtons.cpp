/*
 * Draws a link-like button, a symbol followed by its text in the accent colour, entirely by its
 * own painting. sizeHint and paintEvent each compute the symbol's box and the gaps, so a change to
 * one needs the same change in the other.
 */
#include "Views/RunHistory/SymbolButtons.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

SymbolLinkButton::SymbolLinkButton(const QString &text, const QString &symbolName, const QFont &font,
                                   QWidget *parent)
    : ReturnKeyButton(parent), m_symbolName(symbolName)
{
    setText(text);
    setFont(font);
    Symbols::tag(this, symbolName);
    Accessibility::setLabel(this, text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolLinkButton::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // pixelSize is -1 for a font set in points; 11 stands in for it, here and in paintEvent.
    const qreal box = Symbols::boxSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    // With a box of 14 and a text 60 wide the hint is 82. Painting starts the text at 2 + 14 + 4 =
    // 20, which leaves 62 for it.
    return {int(box) + 4 + metrics.horizontalAdvance(text()) + 4, std::max(int(box), metrics.height()) + 2};
}

void SymbolLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Theme::colorFor(this, ThemeColor::accent);
    if (isDown())
        color = color.darker(130);
    const qreal box = Symbols::boxSize(font().pixelSize() > 0 ? font().pixelSize() : 11);
    const QRectF symbolRect(2, (height() - box) / 2, box, box);
    Symbols::paint(painter, symbolRect, m_symbolName, color, SymbolWeight::medium);
    painter.setPen(color);
    painter.drawText(QRectF(symbolRect.right() + 4, 0, width() - symbolRect.right() - 4, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text());
    if (hasFocus()) {
        QColor ring = color;
        ring.setAlphaF(0.5);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 1.5, so the whole stroke falls inside the widget and is
        // not clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}
