/*
 * Paints one completion row from the title, detail, insertable and highlighted roles of its model
 * index. sizeHint() adds the gap to the row height and paint() takes it off again, so both must
 * use the same two sizes. paint() draws the background or focus ring first, then the text over it
 * in colours that depend on the row's state.
 */
#include "Views/MarkdownEditor/CompletionRowView.h"

#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int inset = 8;
constexpr qreal highlightRadius = 6;
constexpr int lineSpacing = 1;

QColor white(qreal alpha)
{
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

CompletionRowView::CompletionRowView(int rowHeight, int gap, QObject *parent)
    : QStyledItemDelegate(parent), m_rowHeight(rowHeight), m_gap(gap)
{
}

QSize CompletionRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The width follows the rectangle the view passes in, with 1 as the floor for an empty one;
    // the height never depends on the text, so every row of a list is equally tall.
    return {std::max(option.rect.width(), 1), m_rowHeight + m_gap};
}

void CompletionRowView::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    const QWidget *widget = option.widget;
    // Leaves the gap at the bottom unpainted, so the highlight and the ring of neighbouring rows
    // stay apart.
    const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -m_gap);
    const bool selected = index.data(MarkdownCompletionListModel::highlightedRole).toBool();
    const bool insertable = index.data(MarkdownCompletionListModel::insertableRole).toBool();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter->setPen(Qt::NoPen);
        // The Active group is named outright, so the accent does not fade to the inactive colour
        // when the window loses activation.
        painter->setBrush(option.palette.color(QPalette::Active, QPalette::Highlight));
        painter->drawRoundedRect(row, highlightRadius, highlightRadius);
    } else if ((option.state & QStyle::State_HasFocus) && widget) {
        FocusVisibility::paintRing(*painter, widget, row, highlightRadius);
    }

    const QColor label = Theme::colorFor(widget, ThemeColor::label);
    const QColor secondary = Theme::colorFor(widget, ThemeColor::secondaryLabel);
    // A highlighted row needs white text on the accent, at 75% opacity if it cannot be inserted;
    // other rows use the label colour, or the secondary one if not insertable.
    const QColor titleColor =
        selected ? (insertable ? white(1) : white(0.75)) : (insertable ? label : secondary);
    const QColor detailColor = selected ? white(0.82) : secondary;

    const QFont titleFont = Theme::font(12, QFont::DemiBold);
    const QFont detailFont = Theme::font(11, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF detailMetrics(detailFont);
    const QString detail = index.data(MarkdownCompletionListModel::detailRole).toString();
    // A 280 wide row leaves 264 for text; one narrower than both insets gets 0 rather than a
    // negative width.
    const qreal textWidth = std::max<qreal>(row.width() - 2 * inset, 0);
    const qreal stackHeight =
        titleMetrics.height() + (detail.isEmpty() ? 0 : lineSpacing + detailMetrics.height());
    qreal top = row.top() + (row.height() - stackHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(titleColor);
    painter->drawText(
        QRectF(row.left() + inset, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    if (!detail.isEmpty()) {
        top += titleMetrics.height() + lineSpacing;
        painter->setFont(detailFont);
        painter->setPen(detailColor);
        painter->drawText(QRectF(row.left() + inset, top, textWidth, detailMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          detailMetrics.elidedText(detail, Qt::ElideRight, textWidth));
    }
    // The view reuses the painter for other rows, so the pen, brush, font and render hint must not
    // leak out.
    painter->restore();
}
