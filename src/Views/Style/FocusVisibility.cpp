/*
 * Paints the keyboard focus ring either inside a control's own painting or through a transparent
 * child overlay that follows the focus. Two dynamic properties on the control coordinate these
 * ways: one tells the style's shared overlay to stay hidden, the other stops a second shared
 * overlay from being made. Bringing a focused control into view is independent of the ring and
 * hangs on the application's focus signal.
 */
#include "Views/Style/FocusVisibility.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

// On a control whose ring is drawn by its own painting or by another widget's layer.
constexpr const char *ringedElsewhereProperty = "focusRingDrawnElsewhere";
// Stays set once a shared overlay was made, even after showRing deletes that overlay.
constexpr const char *sharedRingProperty = "focusRingShared";

void drawRing(QPainter &painter, const QWidget *widget, const QRectF &box, qreal radius)
{
    const qreal width = Theme::focusRingWidth;
    // A pen is centred on its path, so the path moves in by half the width to keep the whole
    // stroke inside the box.
    const qreal half = width / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const QRectF ring = box.adjusted(half, half, -half, -half);
    painter.setPen(QPen(Theme::focusRingColor(Theme::currentScheme()), width));
    painter.drawRoundedRect(ring, std::max<qreal>(radius - half, 0), std::max<qreal>(radius - half, 0));
    // One full width further in, the two strokes touch without overlapping: at a width of 2 the
    // outer covers 0 to 2 and the inner 2 to 4. The radii shrink with the inset and stop at 0.
    const QRectF inner = ring.adjusted(width, width, -width, -width);
    painter.setPen(QPen(Theme::colorFor(widget, ThemeColor::controlBackground), width));
    painter.drawRoundedRect(inner, std::max<qreal>(radius - width * 1.5, 0),
                            std::max<qreal>(radius - width * 1.5, 0));
    painter.restore();
}

// A transparent layer over its parent that paints the ring while its control holds the focus.
class RingOverlay final : public QWidget {
public:
    RingOverlay(QWidget *target, const QWidget *focused, qreal radius, bool shared = false)
        : QWidget(target), m_focused(focused), m_radius(radius), m_shared(shared)
    {
        setObjectName(QStringLiteral("focusRing"));
        // The overlay lies on top of the control, so clicks have to fall through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        Accessibility::setHidden(this);
        target->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this] { follow(); });
        follow();
    }

    bool isShared() const { return m_shared; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A resize changes the area to cover, and a child added later would be stacked above the
        // ring until follow raises it again. The event is only observed, so the target still
        // handles it.
        if (watched == parentWidget() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded))
            follow();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        drawRing(painter, parentWidget(), QRectF(rect()), m_radius);
    }

private:
    void follow()
    {
        QWidget *target = parentWidget();
        // The property is read again on each call because a control that paints its own ring may
        // set it only at its first paint, after the shared overlay was made.
        const bool shown = m_focused && m_focused->hasFocus() && target->isEnabled() &&
                           !(m_shared && target->property(ringedElsewhereProperty).toBool());
        if (shown) {
            setGeometry(target->rect());
            raise();
        }
        // Asks for visibility relative to the target, since isVisible would be false whenever the
        // window itself is hidden.
        if (shown != isVisibleTo(target))
            setVisible(shown);
    }

    QPointer<const QWidget> m_focused;
    qreal m_radius;
    // Made for a control by the style: gives way to a ring drawn elsewhere.
    bool m_shared;
};

} // namespace

void FocusVisibility::paintRing(QPainter &painter, const QWidget *widget, const QRectF &box, qreal radius)
{
    // Marked before the focus is checked, so a shared overlay gives way even if this paint draws
    // no ring.
    if (!widget->property(ringedElsewhereProperty).toBool())
        const_cast<QWidget *>(widget)->setProperty(ringedElsewhereProperty, true);
    if (widget->hasFocus())
        drawRing(painter, widget, box, radius);
}

void FocusVisibility::showRing(QWidget *over, const QWidget *focused, qreal radius)
{
    auto *control = const_cast<QWidget *>(focused);
    control->setProperty(ringedElsewhereProperty, true);
    // The style's ring made for the control before gives way to this one.
    for (QWidget *child : control->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // Only shared overlays go; a ring from an earlier showRing call stays.
        if (auto *shared = dynamic_cast<RingOverlay *>(child); shared && shared->isShared())
            delete shared;
    }
    // Owned by `over` as its child. It is not shared, so it ignores the property set above even
    // when both widgets are the same.
    new RingOverlay(over, focused, radius);
}

void FocusVisibility::ringWhenFocused(QWidget *control)
{
    if (control->property(sharedRingProperty).toBool() || control->property(ringedElsewhereProperty).toBool())
        return;
    control->setProperty(sharedRingProperty, true);
    new RingOverlay(control, control, Theme::fieldRadius, true);
}

void FocusVisibility::keepInView(QScrollArea *area)
{
    // The area's own teardown moves the focus while it is a plain QWidget already: the cast (not a
    // pointer typed as the area) says so.
    QObject::connect(qApp, &QApplication::focusChanged, area,
                     [watched = QPointer<QWidget>(area)](QWidget *, QWidget *now) {
                         auto *area = qobject_cast<QScrollArea *>(watched.data());
                         QWidget *content = area ? area->widget() : nullptr;
                         // There is no new widget when the focus leaves the application, and
                         // isAncestorOf is false for the content widget itself, so neither case
                         // scrolls.
                         if (!now || !content || !content->isAncestorOf(now) || !area->isVisible())
                             return;
                         // Both rectangles are in viewport coordinates; a control that is only
                         // partly visible also counts as out of view.
                         const QRect shown(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
                         if (!area->viewport()->rect().contains(shown))
                             area->ensureWidgetVisible(now, 8, 8);
                     });
}
