/*
 * Paints three header buttons and a fading caption by hand. Setters and the button base class hold
 * the state (pinned, pressed, focused, enabled, opacity), and each paintEvent turns it into
 * colours and shapes at that moment, so a change of state shows only after an update. Accessible
 * names are set where the state changes, not while painting.
 */
#include "Views/Editing/HeaderButtons.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with an opacity
// of 0.1 ends at 0.05.
QColor withOpacity(QColor color, qreal opacity)
{
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QFont buttonFont()
{
    return Theme::font(14, QFont::DemiBold);
}

// The focus ring of the header's buttons, inside the shape.
void paintFocus(QPainter &painter, const QAbstractButton &button, const QRectF &rect, qreal radius)
{
    FocusVisibility::paintRing(painter, &button, rect, radius);
}

} // namespace

PinButton::PinButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setObjectName(QStringLiteral("pinButton"));
    setFixedSize(side, side);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_pinned = true; // so the first call applies
    // Gives the button its symbol, tooltip and accessible name before it is first shown.
    setPinned(false);
}

void PinButton::setPinned(bool pinned)
{
    if (pinned == m_pinned)
        return;
    m_pinned = pinned;
    Symbols::tag(this, pinned ? QStringLiteral("pin.fill") : QStringLiteral("pin"));
    Accessibility::setLabelAndToolTip(this,
                                      pinned ? QStringLiteral("Unpin prompt") : QStringLiteral("Pin prompt"));
    update();
}

void PinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Theme::colorFor(this, ThemeColor::secondaryLabel), isDown() ? 0.2 : 0.1));
    painter.drawRoundedRect(square, 8, 8);
    const qreal box = Symbols::boxSize(14);
    // The symbol comes from the widget's name property, not from m_pinned, so the two must change
    // together, as they do in setPinned. Its box is centred on the square's middle, (17, 17).
    Symbols::paint(painter, QRectF(square.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                   property(Symbols::nameProperty).toString(), Theme::colorFor(this, ThemeColor::label),
                   SymbolWeight::semibold);
    paintFocus(painter, *this, square, 8);
}

RunButton::RunButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setObjectName(QStringLiteral("runButton"));
    setText(QStringLiteral("Run Ctrl+Enter"));
    setToolTip(QStringLiteral("Run prompt with Ctrl+Enter"));
    Accessibility::setLabel(this, text());
    Accessibility::setHint(this, QStringLiteral("Runs this prompt with Ctrl+Enter"));
    setFont(buttonFont());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Measures the same text and font that paintEvent draws. The size policy is fixed, so a layout
// gives the button this width: a text 100 wide makes it 128 by 34.
QSize RunButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * horizontalPadding, height};
}

void RunButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to all the drawing below, so the fill, the label and the focus ring dim together
    // while the button is disabled.
    painter.setOpacity(paintedOpacity());
    const QRectF area(rect());
    QColor fill = ReadableColors::accentFillFor(this);
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 8, 8);
    painter.setPen(ReadableColors::onAccentFill());
    painter.setFont(font());
    painter.drawText(area, Qt::AlignCenter, text());
    // A translucent white ring drawn over the accent fill. It is inset by 2 and its radius is 8 -
    // 2 = 6, which keeps its corners parallel to the button's.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(2, 2, -2, -2), 6, 6);
    }
}

void RunButton::changeEvent(QEvent *event)
{
    // paintedOpacity depends on the enabled state, so a change of it needs a repaint.
    if (event->type() == QEvent::EnabledChange)
        update();
    QAbstractButton::changeEvent(event);
}

DeleteButton::DeleteButton(QWidget *parent) : DeleteButton(QStringLiteral("Delete prompt"), side, parent) {}

// m_side is set before the body runs, since the fixed size is taken from it, as are the size hint
// and the painted shape.
DeleteButton::DeleteButton(const QString &label, int sideLength, QWidget *parent)
    : ReturnKeyButton(parent), m_side(sideLength)
{
    setObjectName(QStringLiteral("deleteButton"));
    setFixedSize(m_side, m_side);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    Symbols::tag(this, QStringLiteral("trash"));
    Accessibility::setLabelAndToolTip(this, label);
}

void DeleteButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = Theme::colorFor(this, ThemeColor::red);
    // Width and height are equal, so the ellipses are circles and the focus ring's radius is half
    // the side, 17 for a side of 34.
    const QRectF capsule(0, 0, m_side, m_side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(red, isDown() ? 0.16 : 0.08));
    painter.drawEllipse(capsule);
    // The border is drawn inside the shape.
    painter.setPen(QPen(withOpacity(red, 0.35), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so a 1 px stroke needs half a pixel of inset to stay within
    // the circle.
    painter.drawEllipse(capsule.adjusted(0.5, 0.5, -0.5, -0.5));
    const qreal box = Symbols::boxSize(14);
    Symbols::paint(painter, QRectF(capsule.center() - QPointF(box / 2, box / 2), QSizeF(box, box)),
                   QStringLiteral("trash"), red, SymbolWeight::semibold);
    FocusVisibility::paintRing(painter, this, capsule, std::min(capsule.width(), capsule.height()) / 2);
}

SavedBadge::SavedBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("savedBadge"));
    setFont(Theme::font(TextStyle::caption));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Announced as text only while it shows.
    Accessibility::setHidden(this);
}

// Does not depend on the opacity, so the layout reserves the same room whether the caption shows
// or not.
QSize SavedBadge::sizeHint() const
{
    return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("Saved")) + 2, height};
}

void SavedBadge::setShown(bool shown, bool animated)
{
    const qreal target = shown ? 1.0 : 0.0;
    // A fade still running would overwrite the opacity set below with its next value.
    if (m_fade)
        m_fade->stop();
    // Assistive technology learns the new state at once, ahead of the fade.
    Accessibility::setHidden(this, !shown);
    setAccessibleName(shown ? QStringLiteral("Saved") : QString());
    // Being at the target already also ends here, as there is nothing to fade.
    if (!animated || m_opacity == target) {
        m_opacity = target;
        // Records the end step, 0 or 5, so the next fade compares its steps with the state set
        // here.
        m_drawnStep = int(std::lround(target * fadeSteps));
        update();
        return;
    }
    // Made on first use and kept, owned by the badge, so valueChanged is connected once however
    // often the badge is shown.
    if (!m_fade) {
        m_fade = new QVariantAnimation(this);
        m_fade->setDuration(200);
        m_fade->setEasingCurve(QEasingCurve::InOutQuad);
        connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toReal();
            const int step = int(std::lround(m_opacity * fadeSteps));
            if (step != m_drawnStep) {
                m_drawnStep = step;
                update();
            }
        });
    }
    // Starts from the current opacity, so a fade that interrupts another carries on from there:
    // hiding at 0.4 runs from 0.4 to 0, still over 200 ms.
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(target);
    m_fade->start();
}

void SavedBadge::paintEvent(QPaintEvent *)
{
    // A fully faded badge draws nothing but keeps its place.
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Saved"));
}
