/*
 * Shows one symbol in a square box centred in the widget. The setters only store a value and ask
 * for a repaint, and paintEvent resolves the colour each time.
 */
#include "Views/Controls/SymbolView.h"

#include "Views/Style/Accessibility.h"

#include <QPainter>

#include <cmath>

SymbolView::SymbolView(const QString &name, qreal pointSize, SymbolWeight weight, ThemeColor tint,
                       QWidget *parent)
    : QWidget(parent), m_name(name), m_box(Symbols::boxSize(pointSize)), m_weight(weight), m_tint(tint)
{
    Symbols::tag(this, name);
    Accessibility::setHidden(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolView::setSymbolName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Symbols::tag(this, name);
    update();
}

void SymbolView::setTint(ThemeColor tint)
{
    m_tint = tint;
    update();
}

void SymbolView::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

QColor SymbolView::currentColor() const
{
    return m_color.value_or(Theme::colorFor(this, m_tint));
}

void SymbolView::setBoxSize(qreal size)
{
    m_box = size;
    // The size hint comes from the box, so the surrounding layout has to ask for it again.
    updateGeometry();
    update();
}

QSize SymbolView::sizeHint() const
{
    // Rounded up so that a fractional box is not cut: 15.2 asks for 16.
    const int side = int(std::ceil(m_box));
    return {side, side};
}

void SymbolView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The symbol shrinks to fit but never grows past its box: a box of 16 in a widget of 20 by 12
    // is drawn 12 wide at (4, 0).
    const qreal side = qMin<qreal>(m_box, qMin(width(), height()));
    const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
    Symbols::paint(painter, square, m_name, currentColor(), m_weight);
}
