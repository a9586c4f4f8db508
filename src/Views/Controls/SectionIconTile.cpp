/*
 * Paints a symbol over a faint rounded square, both in one tint. The metrics given at construction
 * set the fixed widget size and drive every measure in paintEvent, while the colour is looked up
 * at each paint, so a repaint picks up the current theme.
 */
#include "Views/Controls/SectionIconTile.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"

#include <QPainter>

// Delegates with the default Metrics, so both constructors share one setup.
SectionIconTile::SectionIconTile(const QString &symbolName, ThemeColor tint, QWidget *parent)
    : SectionIconTile(symbolName, tint, Metrics(), parent)
{
}

SectionIconTile::SectionIconTile(const QString &symbolName, ThemeColor tint, Metrics metrics, QWidget *parent)
    : QWidget(parent), m_symbolName(symbolName), m_tint(tint), m_metrics(metrics)
{
    setFixedSize(metrics.side, metrics.side);
    Symbols::tag(this, symbolName);
    Accessibility::setHidden(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SectionIconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::colorFor(this, m_tint);
    QColor fill = color;
    fill.setAlphaF(color.alphaF() * fillOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Taken from the metrics instead of rect(); the two agree because the constructor fixed the
    // size.
    const QRectF square(0, 0, m_metrics.side, m_metrics.side);
    painter.drawRoundedRect(square, m_metrics.cornerRadius, m_metrics.cornerRadius);
    const qreal box = Symbols::boxSize(m_metrics.symbolPointSize);
    // Centres the symbol's box: on a side of 42 the centre is 21, so a box of 24 would start at 9.
    const QRectF symbolRect(square.center().x() - box / 2, square.center().y() - box / 2, box, box);
    Symbols::paint(painter, symbolRect, m_symbolName, color, SymbolWeight::semibold);
}
