/*
 * Draws a symbol centred in a fixed square, with feedback for being pressed and for keyboard
 * focus. Size, tint and weight are set once in the constructor, and `paintEvent` resolves the tint
 * to a colour at each repaint.
 */
#include "Views/Controls/PlainSymbolButton.h"

#include "Views/Style/FocusVisibility.h"

#include <QPainter>

PlainSymbolButton::PlainSymbolButton(const QString &symbol, qreal symbolSize, int side, ThemeColor tint,
                                     SymbolWeight weight, QWidget *parent)
    : ReturnKeyButton(parent), m_symbol(symbol), m_symbolSize(symbolSize), m_side(side), m_tint(tint),
      m_weight(weight)
{
    Symbols::tag(this, symbol);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void PlainSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Theme::colorFor(this, m_tint);
    // Scales the tint's own alpha instead of replacing it: a tint at 0.5 is drawn at 0.3 while the
    // button is down.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    const qreal box = Symbols::boxSize(m_symbolSize);
    Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_symbol, color,
                   m_weight);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
}
