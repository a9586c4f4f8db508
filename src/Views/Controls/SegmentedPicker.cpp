/*
 * Builds a single-choice control from checkable buttons in an exclusive group, whose ids are the
 * segment indexes. Clicks and keys both go through choose, which calls setCurrentIndex and then
 * emits activated if the index changed; code that calls setCurrentIndex directly emits nothing.
 * setCurrentIndex is the one place that brings m_current, the checked button and the accessible
 * state into line. The picker holds the keyboard focus and paints the track and focus ring behind
 * its segments.
 */
#include "Views/Controls/SegmentedPicker.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>

namespace {

// Space kept free around the track, so that the focus ring has room inside the widget's own
// rectangle.
constexpr int ringMargin = 3;

// One segment: the chosen one filled in the accent colour, the others plain text on the track.
class Segment final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // Leaves 12 pixels on each side of the title and 5 above and below it: a title 50 wide
        // asks for 74.
        return {metrics.horizontalAdvance(text()) + 24, metrics.height() + 10};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor textColor = Theme::colorFor(this, ThemeColor::label);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ReadableColors::accentFillFor(this));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
            textColor = ReadableColors::onAccentFill();
        } else if (isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::label), 0.08));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 4, 4);
        }
        // Comes after the checked case so that a disabled segment is dimmed even when it is the
        // chosen one.
        if (!isEnabled())
            textColor = Theme::colorFor(this, ThemeColor::tertiaryLabel);
        painter.setPen(textColor);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

SegmentedPicker::SegmentedPicker(const QStringList &titles, QWidget *parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(ringMargin, ringMargin, ringMargin, ringMargin);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int index = 0; index < titles.size(); ++index) {
        auto *button = new Segment(this);
        button->setText(titles.at(index));
        button->setCheckable(true);
        // The picker is the one focus stop; its segments are chosen with the arrow keys.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Read as the tabs of the picker's list, the chosen one selected, not as check boxes.
        Accessibility::setRole(button, QAccessible::PageTab);
        Accessibility::setSelected(button, false);
        // The index doubles as the group id, which lets segment() and setCurrentIndex look buttons
        // up by index and idClicked report it.
        m_group->addButton(button, index);
        row->addWidget(button);
    }
    // idClicked fires for clicks but not for setChecked, so setCurrentIndex cannot loop back into
    // here.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int index) {
        // Keeps the focus on the picker after a click, so the arrow keys carry on from the segment
        // just chosen.
        setFocus(Qt::MouseFocusReason);
        choose(index);
    });
    Accessibility::setRole(this, QAccessible::PageTabList);
}

int SegmentedPicker::count() const
{
    return int(m_group->buttons().size());
}

QAbstractButton *SegmentedPicker::segment(int index) const
{
    return m_group->button(index);
}

void SegmentedPicker::setCurrentIndex(int index)
{
    // Any index out of range means no choice. No button has the id -1, so the lookups below then
    // give null.
    if (index < -1 || index >= count())
        index = -1;
    m_current = index;
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that one call and put back at once.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
    QAbstractButton *current = m_group->button(index);
    // Every segment is updated, not just the new one, so the previous choice loses its selected
    // state.
    for (QAbstractButton *button : m_group->buttons())
        Accessibility::setSelected(button, button == current);
    Accessibility::setValue(this, current ? current->text() : QString());
}

void SegmentedPicker::choose(int index)
{
    if (index < 0 || index >= count())
        return;
    // Compared with m_current, not with the button's checked state: on a click Qt has already
    // checked the button by now. It must be read before setCurrentIndex overwrites m_current.
    const bool changed = index != m_current;
    setCurrentIndex(index);
    if (changed)
        Q_EMIT activated(index);
}

void SegmentedPicker::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        // Stops at the first segment without wrapping. With nothing chosen, m_current is -1 and
        // qMax(0, -2) gives 0, so the first segment is taken.
        choose(qMax(0, m_current - 1));
        return;
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Stops at the last segment: with three segments and the last chosen, qMin(2, 3) stays 2
        // and nothing is emitted. In an empty picker this gives -1, which choose ignores.
        choose(qMin(count() - 1, m_current + 1));
        return;
    case Qt::Key_Home:
        choose(0);
        return;
    case Qt::Key_End:
        choose(count() - 1);
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void SegmentedPicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extra half pixel puts the 1-pixel border on whole pixels: an inset of 3.5 makes the
    // stroke cover 3 to 4. A chosen segment's fill starts at 3 + 1.5 = 4.5, just inside it.
    const QRectF track =
        QRectF(rect()).adjusted(ringMargin + 0.5, ringMargin + 0.5, -ringMargin - 0.5, -ringMargin - 0.5);
    painter.setPen(QPen(Theme::fieldBorder(Theme::currentScheme()), 1));
    painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
    painter.drawRoundedRect(track, Theme::fieldRadius, Theme::fieldRadius);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), Theme::fieldRadius + 2);
}

void SegmentedPicker::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The ring is drawn in paintEvent, so gaining or losing focus needs a repaint.
    update();
}

void SegmentedPicker::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
