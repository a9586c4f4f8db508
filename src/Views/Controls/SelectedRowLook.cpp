#include "Views/Controls/SelectedRowLook.h"

#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace {

QPalette::ColorGroup groupOf(const QStyleOptionViewItem &option)
{
    if (!option.state.testFlag(QStyle::State_Enabled))
        return QPalette::Disabled;
    return option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
}

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

void showRowSelected(QWidget &row, bool selected)
{
    const std::optional<QColor> color =
        selected ? std::optional<QColor>(ReadableColors::onAccentFill()) : std::optional<QColor>();
    for (ElidedLabel *label : row.findChildren<ElidedLabel *>())
        label->setColor(color);
    for (SymbolView *symbol : row.findChildren<SymbolView *>())
        symbol->setColor(color);
    // CapsuleBadge has no meta-object of its own: findChildren would take any widget for one.
    for (QWidget *child : row.findChildren<QWidget *>())
        if (auto *badge = dynamic_cast<CapsuleBadge *>(child))
            badge->setColor(color);
}

void paintRowGround(QPainter &painter, const QStyleOptionViewItem &option)
{
    if (option.state.testFlag(QStyle::State_Selected)) {
        // The style shades a selection from lighter at its top, under 4.5:1 for white text there;
        // the palette's highlight is deep enough for it, so it fills the row flat.
        painter.fillRect(option.rect, option.palette.brush(groupOf(option), QPalette::Highlight));
        return;
    }
    QStyleOptionViewItem ground = option;
    ground.text.clear();
    ground.icon = QIcon();
    ground.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &ground, &painter, option.widget);
}

void paintItemOnRowGround(QPainter &painter, const QStyleOptionViewItem &option)
{
    paintRowGround(painter, option);
    QStyleOptionViewItem item = option;
    // The style would paint its own ground under the text again: the text alone goes on ours.
    item.backgroundBrush = Qt::NoBrush;
    item.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    if (item.state.testFlag(QStyle::State_Selected)) {
        item.state &= ~QStyle::State_Selected;
        const QPalette::ColorGroup group = groupOf(option);
        item.palette.setColor(group, QPalette::Text, option.palette.color(group, QPalette::HighlightedText));
    }
    styleOf(option)->drawControl(QStyle::CE_ItemViewItem, &item, &painter, option.widget);
}

void paintRowWidget(QPainter &painter, QWidget &row, const QRect &rect)
{
    // QWidget::render draws with the painter's state but takes the place from its offset alone, in
    // the device's own pixels before the device's scale (where the viewport lies in the window
    // included): the device transform holds that scale, which would scale the offset twice.
    const QPaintDevice *device = painter.device();
    const qreal ratio = device ? device->devicePixelRatioF() : 1;
    const QPointF at = painter.deviceTransform().map(QPointF(rect.topLeft())) / ratio;
    painter.save();
    row.render(&painter, at.toPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}
