/*
 * Paints a symbol on two concentric discs and offers a matching shadow for its parent to draw. The
 * shadow lies partly outside the widget, where its own paintEvent is clipped, so the parent calls
 * paintShadow with the badge's rectangle. The badge's size is fixed at construction; symbol and
 * accent can change later.
 */
#include "Views/Dashboard/IconBadge.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/SoftShadow.h"
#include "Views/Style/Symbols.h"

#include <QPainter>

#include <cmath>

IconBadge::IconBadge(const QString &systemImage, NamedColor accent, qreal size, QWidget *parent)
    : QWidget(parent), m_systemImage(systemImage), m_accent(accent), m_size(size)
{
    // sizeHint reads m_size, which the initializer list has already set.
    setFixedSize(sizeHint());
    Symbols::tag(this, systemImage);
    Accessibility::setHidden(this);
}

void IconBadge::setSymbol(const QString &systemImage, NamedColor accent)
{
    if (systemImage == m_systemImage && accent == m_accent)
        return;
    m_systemImage = systemImage;
    m_accent = accent;
    Symbols::tag(this, systemImage);
    // The parent paints the shadow in the accent's colour, so it must repaint along with the
    // badge.
    if (parentWidget())
        parentWidget()->update();
    update();
}

QSize IconBadge::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return QSize(side, side);
}

void IconBadge::paintShadow(QPainter &painter, const QRectF &rect) const
{
    // This inset must equal the one in paintEvent, or the shadow would not line up with the inner
    // disc. For a size of 38 it is 6.08, leaving a disc 25.84 wide.
    const qreal inset = 0.16 * m_size;
    const QColor accent = DashboardPalette::colorFor(this, m_accent);
    SoftShadow::paintEllipse(painter, rect.adjusted(inset, inset, -inset, -inset),
                             DashboardPalette::withOpacity(accent, 0.24), 10, QPointF(0, 5));
}

void IconBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor accent = DashboardPalette::colorFor(this, m_accent);
    const QRectF square(0, 0, m_size, m_size);
    painter.setBrush(DashboardPalette::withOpacity(accent, 0.14));
    painter.drawEllipse(square);
    const qreal inset = 0.16 * m_size;
    painter.setBrush(accent);
    painter.drawEllipse(square.adjusted(inset, inset, -inset, -inset));
    const qreal symbolBox = Symbols::boxSize(0.42 * m_size);
    const QRectF symbolRect(square.center().x() - symbolBox / 2, square.center().y() - symbolBox / 2,
                            symbolBox, symbolBox);
    Symbols::paint(painter, symbolRect, m_systemImage, Qt::white, SymbolWeight::bold);
}
