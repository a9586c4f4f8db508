/*
 * Draws a chip by hand in layers: fill and border, a press overlay, the focus ring, then the text
 * and its optional symbol. The size hint and the painting use the same insets, spacing and font
 * metrics, so a change to one has to be made in the other. Focus events decide whether the ring is
 * drawn.
 */
#include "Views/Dashboard/ChipButton.h"

#include "Views/Style/DashboardPalette.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr qreal horizontalInset = 9;
constexpr qreal verticalInset = 6;
constexpr qreal symbolSpacing = 8;
constexpr qreal symbolPointSize = 10;

} // namespace

ChipButton::ChipButton(const QString &text, QWidget *parent) : ReturnKeyButton(parent)
{
    setText(text);
    setFont(Theme::font(12, QFont::DemiBold));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChipButton::setTrailingSymbol(const QString &name)
{
    m_trailingSymbol = name;
    Symbols::tag(this, name);
    // A symbol widens the size hint, so the layout must ask again, even when the new name is empty
    // and the chip gets narrower.
    updateGeometry();
    update();
}

QSize ChipButton::sizeHint() const
{
    // A text 50 wide with a symbol box of 12 asks for 50 + 18 + 8 + 12 = 88. Rounding up keeps a
    // fractional text width from being cut.
    const QFontMetricsF metrics(font());
    qreal width = metrics.horizontalAdvance(text()) + 2 * horizontalInset;
    if (!m_trailingSymbol.isEmpty())
        width += symbolSpacing + Symbols::boxSize(symbolPointSize);
    return QSize(int(std::ceil(width)), int(std::ceil(metrics.height() + 2 * verticalInset)));
}

void ChipButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the 1-wide border covers whole pixels and stays inside the widget.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::separator), 0.6), 1));
    painter.setBrush(
        DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::controlBackground), 0.8));
    painter.drawRoundedRect(shape, 7, 7);
    // A faint layer of the text colour over the normal fill marks the press. It comes before the
    // text, which therefore keeps its full contrast.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DashboardPalette::withOpacity(Theme::colorFor(this, ThemeColor::label), 0.08));
        painter.drawRoundedRect(shape, 7, 7);
    }
    // The ring marks focus that came from the keyboard, as the desktop's own buttons do.
    if (m_keyboardFocus)
        FocusVisibility::paintRing(painter, this, QRectF(rect()), 7);

    const QFontMetricsF metrics(font());
    const QColor textColor = Theme::colorFor(this, ThemeColor::label);
    painter.setFont(font());
    painter.setPen(textColor);
    // drawText takes the baseline, not the top: in a height of 28, with a font 16 high and an
    // ascent of 12, that is 6 + 12 = 18.
    const qreal baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    painter.drawText(QPointF(horizontalInset, baseline), text());
    if (!m_trailingSymbol.isEmpty()) {
        const qreal box = Symbols::boxSize(symbolPointSize);
        const QRectF symbol(horizontalInset + metrics.horizontalAdvance(text()) + symbolSpacing,
                            (height() - box) / 2, box, box);
        Symbols::paint(painter, symbol, m_trailingSymbol, textColor, SymbolWeight::bold);
    }
}

void ChipButton::focusInEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    // Judged anew at each focus change, so a click, or the window becoming active again, clears
    // the flag.
    m_keyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}
