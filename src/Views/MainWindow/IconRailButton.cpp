/*
 * Paints and operates two kinds of button, one for a section or project and one for the
 * folder-watching switch. Both draw inside the same centred frame and share one rule for Enter and
 * Return. Their state is held in their own members, not in Qt's checked state: a click by itself
 * changes neither the selection nor the on state, which wait for a call to setSelected or setOn.
 */
#include "Views/MainWindow/IconRailButton.h"

#include "Views/MainWindow/IconRailModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

// Centres the fixed 36 by 32 frame in the widget: one 40 wide and 32 high gets its frame at x = 2,
// y = 0. A larger widget does not enlarge the drawing.
QRectF frameIn(const QWidget *widget)
{
    const QSizeF frame(IconRailButton::frameSize);
    return QRectF((widget->width() - frame.width()) / 2, (widget->height() - frame.height()) / 2,
                  frame.width(), frame.height());
}

// Enter and Return press a rail button as Space does.
bool pressesOnEnter(QAbstractButton *button, QKeyEvent *event)
{
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter)
        return false;
    // click() emits the same signals as a mouse click, so listeners need no separate path for the
    // keyboard.
    button->click();
    return true;
}

} // namespace

IconRailButton::IconRailButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    Accessibility::setLabelAndToolTip(this, title);
}

void IconRailButton::setSymbol(const QString &name, qreal pointSize, SymbolWeight weight)
{
    m_symbol = name;
    m_pointSize = pointSize;
    m_weight = weight;
    Symbols::tag(this, name);
    update();
}

void IconRailButton::setSelectable(bool selectable)
{
    m_selectable = selectable;
    // Runs setSelected again with the stored value, so a selection made before the button became
    // selectable still reaches the accessible value and state.
    setSelected(m_selected);
}

void IconRailButton::setSelected(bool selected)
{
    m_selected = selected;
    // Only the accessible side depends on m_selectable; a selected button is painted with the
    // accent either way.
    if (m_selectable) {
        Accessibility::setValue(this, IconRailModel::selectionValue(selected));
        Accessibility::setSelected(this, selected);
    }
    update();
}

void IconRailButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameIn(this);
    if (m_selected)
        painter.fillPath(continuousRoundedRect(frame, cornerRadius),
                         Theme::faded(Theme::colorFor(this, ThemeColor::accent), 0.14));
    else if (isDown())
        painter.fillPath(continuousRoundedRect(frame, cornerRadius),
                         Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.16));
    FocusVisibility::paintRing(painter, this, frame, IconRailButton::cornerRadius);
    // Without a symbol, the background and focus ring are the whole drawing; a child widget such
    // as an avatar paints itself on top.
    if (m_symbol.isEmpty())
        return;
    const qreal box = Symbols::boxSize(m_pointSize);
    const QColor tint = Theme::colorFor(this, m_selected ? ThemeColor::accent : ThemeColor::secondaryLabel);
    Symbols::paint(painter, QRectF(frame.center().x() - box / 2, frame.center().y() - box / 2, box, box),
                   m_symbol, tint, m_weight);
}

void IconRailButton::keyPressEvent(QKeyEvent *event)
{
    if (!pressesOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}

FolderWatchingSwitchButton::FolderWatchingSwitchButton(const Motion *motion, QWidget *parent)
    : QAbstractButton(parent), m_motion(motion)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Needed here because m_on starts false: a first setOn(false) returns early and would leave
    // the switch without its label and tooltip.
    describe();
}

QString FolderWatchingSwitchButton::symbolName() const
{
    return IconRailModel::folderWatchingSwitch(m_on).symbol;
}

void FolderWatchingSwitchButton::setOn(bool on)
{
    if (on == m_on)
        return;
    // State, description and repaint sit in one closure so that they change together, whether
    // symbolReplace runs it or it is called directly when there is no motion.
    const auto change = [this, on] {
        m_on = on;
        describe();
        update();
    };
    if (m_motion)
        m_motion->symbolReplace(this, change);
    else
        change();
}

void FolderWatchingSwitchButton::describe()
{
    const IconRailModel::FolderWatchingSwitch look = IconRailModel::folderWatchingSwitch(m_on);
    setToolTip(look.toolTip);
    Accessibility::setLabel(this, look.accessibleLabel);
    Accessibility::setValue(this, look.accessibleValue);
    Accessibility::setHint(this, look.accessibleHint);
    Symbols::tag(this, look.symbol);
}

void FolderWatchingSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = frameIn(this);
    FocusVisibility::paintRing(painter, this, frame, IconRailButton::cornerRadius);
    const QPointF center = frame.center();
    const qreal radius = circleDiameter / 2;
    const QColor green = Theme::colorFor(this, ThemeColor::green);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    // Without this, the current pen would outline the circle. Its radius is 28 / 2 = 14, which
    // leaves 2 above and below and 4 at each side of the frame.
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_on ? Theme::faded(green, 0.18) : Theme::faded(secondary, 0.12));
    painter.drawEllipse(center, radius, radius);
    const qreal box = Symbols::boxSize(13);
    Symbols::paint(painter, QRectF(center.x() - box / 2, center.y() - box / 2, box, box), symbolName(),
                   m_on ? green : secondary, SymbolWeight::semibold);
}

void FolderWatchingSwitchButton::keyPressEvent(QKeyEvent *event)
{
    if (!pressesOnEnter(this, event))
        QAbstractButton::keyPressEvent(event);
}
