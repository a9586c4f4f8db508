/*
 * Puts a symbol on a tinted rounded square. The tile paints only the square; the symbol is a child
 * widget that the layout centres and that draws itself afterwards, on top of the fill.
 */
#include "Views/Controls/SymbolTile.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QPainter>

SymbolTile::SymbolTile(const QString &symbolName, int side, qreal pointSize, SymbolWeight weight,
                       QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolView(symbolName, pointSize, weight, ThemeColor::secondaryLabel, this))
{
    setFixedSize(side, side);
    // Decoration: the row's own texts say what it is.
    Accessibility::setHidden(this);
    // Without the zero margins the style's default ones would take room from the symbol in a small
    // tile.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_symbol, 0, Qt::AlignCenter);
}

void SymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.1));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}
