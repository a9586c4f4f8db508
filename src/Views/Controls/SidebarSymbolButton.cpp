/*
 * Paints a symbol button by hand: the constructor stores symbol, size, weight, tint and frame, and
 * paintEvent turns them into a centred symbol with a focus ring on top. The base class's painting
 * is not called, so the style draws no button face. ProjectDetailsButton adds no drawing, only
 * fixed arguments and its names.
 */
#include "Views/Controls/SidebarSymbolButton.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QKeyEvent>
#include <QPainter>

SidebarSymbolButton::SidebarSymbolButton(const QString &symbol, qreal pointSize, SymbolWeight weight,
                                         ThemeColor tint, const QSize &frame, QWidget *parent)
    : ReturnKeyButton(parent), m_symbol(symbol), m_pointSize(pointSize), m_weight(weight), m_tint(tint),
      m_frame(frame)
{
    Symbols::tag(this, symbol);
    setAutoRaise(true);
    setFixedSize(frame);
    // Tab reaches the button, but a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void SidebarSymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = Theme::colorFor(this, m_tint);
    // The press shows only as this fade. It scales the tint's own alpha, so a tint at 0.5 drops to
    // 0.3.
    if (isDown())
        color.setAlphaF(color.alphaF() * 0.6f);
    const qreal box = Symbols::boxSize(m_pointSize);
    const QRectF square(width() / 2.0 - box / 2, height() / 2.0 - box / 2, box, box);
    Symbols::paint(painter, square, m_symbol, color, m_weight);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
}

QString ProjectDetailsButton::accessibleNameFor(const QString &projectName)
{
    return QStringLiteral("Project details for %1").arg(projectName);
}

ProjectDetailsButton::ProjectDetailsButton(const QString &projectName, QWidget *parent)
    : SidebarSymbolButton(QStringLiteral("info.circle"), 13, SymbolWeight::medium, ThemeColor::secondaryLabel,
                          frame, parent)
{
    // The identifier the click target of the row's info button is known by.
    setObjectName(QStringLiteral("ProjectDetailsClickTarget"));
    setToolTip(QStringLiteral("Project details"));
    Accessibility::setLabel(this, accessibleNameFor(projectName));
}
