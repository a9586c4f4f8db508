/*
 * Paints a flat symbol-and-title button by hand instead of leaving it to the platform style. The
 * constructor fixes the font, and sizeHint() and paintEvent() share it along with the paddings and
 * the shownTitle() text, so what is measured matches what is drawn. Colours are looked up at every
 * paint, so a scheme change shows at the next repaint.
 */
#include "Views/CommandBar/CommandBarActionButton.h"

#include "Views/CommandBar/CommandBarColors.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal fontSize = 15;
constexpr int buttonHeight = 34;
constexpr int horizontalPadding = 14;
constexpr int symbolGap = 6;
constexpr qreal disabledOpacity = 0.45;

} // namespace

CommandBarActionButton::CommandBarActionButton(const QString &title, const QString &symbolName, Look look,
                                               QWidget *parent)
    : ReturnKeyButton<QAbstractButton>(parent), m_symbolName(symbolName), m_look(look)
{
    setText(title);
    setFont(Theme::font(fontSize, QFont::Medium));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    Symbols::tag(this, symbolName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CommandBarActionButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleDescription(help);
}

QString CommandBarActionButton::shownTitle() const
{
    QString title = text();
    // The placeholder carries a doubled ampersand through the removal of the mnemonic marks: "Save
    // && &Run" is drawn as "Save & Run".
    title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    title.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return title;
}

QSize CommandBarActionButton::sizeHint() const
{
    // With a symbol of 18 and a title 100 wide, the width is 28 + 18 + 6 + 100 = 152.
    const int symbol = qRound(Symbols::boxSize(fontSize));
    const int textWidth = fontMetrics().horizontalAdvance(shownTitle());
    return {horizontalPadding * 2 + symbol + symbolGap + textWidth, buttonHeight};
}

void CommandBarActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
    const ColorScheme scheme = Theme::currentScheme();
    const QColor accent = commandBarColor(CommandBarColor::accent, scheme);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_look == Look::filled) {
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        QColor fill = commandBarColor(CommandBarColor::actionButtonFill, scheme);
        // Only the filled look shows a press; a link looks the same while held down.
        if (isDown())
            fill = fill.darker(110);
        painter.fillPath(path, fill);
    }
    const qreal symbol = Symbols::boxSize(fontSize);
    // Centres on the real height, since a parent may fix one below 34, as the run pane does with
    // 18.
    const qreal top = (height() - symbol) / 2;
    Symbols::paint(painter, QRectF(horizontalPadding, top, symbol, symbol), m_symbolName, accent,
                   SymbolWeight::medium);
    painter.setPen(accent);
    painter.setFont(font());
    const QRectF textRect(horizontalPadding + symbol + symbolGap, 0, width(), height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    if (hasFocus()) {
        // The ring keeps full strength whatever opacity was set above.
        painter.setOpacity(1.0);
        FocusVisibility::paintRing(painter, this, box, 6);
    }
}
