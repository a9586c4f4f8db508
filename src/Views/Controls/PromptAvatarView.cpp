/*
 * Draws a decorative avatar whose geometry all comes from the one size given at construction. The
 * constructor fixes the layout size and takes the widget out of mouse handling and accessibility.
 * paintEvent then scales the corners and symbol from that size.
 */
#include "Views/Controls/PromptAvatarView.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QPainter>

#include <cmath>

PromptAvatarView::PromptAvatarView(qreal size, QWidget *parent) : QWidget(parent), m_size(size)
{
    Symbols::tag(this, QStringLiteral("text.alignleft"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration: the row it sits in carries the name.
    Accessibility::setHidden(this);
}

QSize PromptAvatarView::sizeHint() const
{
    // Rounded up so that a fractional size is not clipped: 22.5 gives a 23-pixel side, and
    // paintEvent centres the square with 0.25 left on each side.
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void PromptAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    QColor fill = secondary;
    // Scales the colour's own alpha instead of replacing it, so a translucent colour stays in
    // proportion: 0.5 becomes 0.06.
    fill.setAlphaF(secondary.alphaF() * 0.12f);
    painter.fillPath(continuousRoundedRect(square, cornerRadius()), fill);
    const qreal box = Symbols::boxSize(symbolPointSize());
    const QRectF symbolRect(square.center().x() - box / 2, square.center().y() - box / 2, box, box);
    Symbols::paint(painter, symbolRect, QStringLiteral("text.alignleft"), secondary, SymbolWeight::semibold);
}
