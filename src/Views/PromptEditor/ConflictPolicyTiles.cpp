/*
 * Draws the file conflict choices as tiles in a grid that reflows with its width. The grid makes
 * one tile per policy and hands them to its layout, which derives the column count afresh from the
 * width whenever it is asked for a height or given a rectangle. A click travels out as
 * policyPressed and does not mark the tile; the selection shows once the owner calls
 * setSelectedPolicy().
 */
#include "Views/PromptEditor/ConflictPolicyTiles.h"

#include "Views/PromptEditor/RoundedBorder.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Used for both the grid's outline and the clip of a selected tile's fill; the two must agree or
// the fill would poke out at the corners.
constexpr qreal gridCorner = 8;
constexpr int symbolPoint = 15;

QFont titleFont()
{
    QFont font = Theme::font(TextStyle::subheadline, 12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont captionFont()
{
    return Theme::font(TextStyle::caption);
}

} // namespace

ConflictPolicyTile::ConflictPolicyTile(OutputFileConflictPolicy policy, QWidget *parent)
    : ReturnKeyButton(parent), m_policy(policy)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Symbols::tag(this, symbol(policy));
    Accessibility::setLabel(this, title(policy));
    Accessibility::setIdentifier(this, QStringLiteral("conflictPolicy-") + rawValue(policy));
    // The field is already false; the call is for the accessibility value and state.
    setSelected(false);
}

QString ConflictPolicyTile::title(OutputFileConflictPolicy policy)
{
    switch (policy) {
    case OutputFileConflictPolicy::skip:
        return tr("Skip");
    case OutputFileConflictPolicy::createNew:
        return tr("Rename");
    case OutputFileConflictPolicy::overwrite:
        return tr("Overwrite");
    case OutputFileConflictPolicy::append:
        return tr("Append");
    }
    // Reached only by a value outside the enumerators above, which then shows as empty text.
    return {};
}

QString ConflictPolicyTile::caption(OutputFileConflictPolicy policy)
{
    switch (policy) {
    case OutputFileConflictPolicy::skip:
        return tr("Don't run");
    case OutputFileConflictPolicy::createNew:
        return tr("Add suffix");
    case OutputFileConflictPolicy::overwrite:
        return tr("Replace file");
    case OutputFileConflictPolicy::append:
        return tr("Add to file");
    }
    return {};
}

QString ConflictPolicyTile::symbol(OutputFileConflictPolicy policy)
{
    switch (policy) {
    case OutputFileConflictPolicy::skip:
        return QStringLiteral("nosign");
    case OutputFileConflictPolicy::createNew:
        return QStringLiteral("doc.badge.plus");
    case OutputFileConflictPolicy::overwrite:
        return QStringLiteral("doc");
    case OutputFileConflictPolicy::append:
        return QStringLiteral("doc.append");
    }
    return {};
}

void ConflictPolicyTile::setSelected(bool selected)
{
    m_selected = selected;
    Accessibility::setValue(this, selected ? tr("Selected") : QString());
    Accessibility::setSelected(this, selected);
    update();
}

QSize ConflictPolicyTile::sizeHint() const
{
    // Measured with the same two fonts that paintEvent uses, so a tile at its natural width shows
    // both lines uncut.
    const int text = qMax(QFontMetrics(titleFont()).horizontalAdvance(title(m_policy)),
                          QFontMetrics(captionFont()).horizontalAdvance(caption(m_policy)));
    // Margin, symbol, gap, text, margin: a symbol box of 20 and a text of 60 give 10 + 20 + 10 +
    // 60 + 10 = 110. paintEvent repeats these distances, so change them together.
    return {10 + int(Symbols::boxSize(symbolPoint)) + 10 + text + 10, minimumHeight};
}

QSize ConflictPolicyTile::minimumSizeHint() const
{
    // Zero width lets the grid squeeze a tile below its natural width; its texts are then elided.
    return {0, minimumHeight};
}

void ConflictPolicyTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    if (m_selected) {
        // Clipped to the grid's rounded frame, so the corner tiles keep its corners.
        QPainterPath frame;
        if (parentWidget()) {
            // The parent's rectangle in this tile's coordinates: for a tile at x = 100 it starts
            // at -100, so only corners that meet the frame's corners are rounded.
            const QRectF parentRect(mapFromParent(QPoint(0, 0)), parentWidget()->size());
            frame.addRoundedRect(parentRect, gridCorner, gridCorner);
        } else {
            frame.addRect(rect());
        }
        QColor fill = accent;
        fill.setAlphaF(0.1f);
        painter.setClipPath(frame);
        painter.fillRect(rect(), fill);
        // The clip is for the fill alone; the symbol, texts and focus ring are drawn without it.
        painter.setClipping(false);
    }
    const qreal box = Symbols::boxSize(symbolPoint);
    Symbols::paint(painter, QRectF(10, (height() - box) / 2, box, box), symbol(m_policy),
                   m_selected ? accent : Theme::colorFor(this, ThemeColor::secondaryLabel),
                   SymbolWeight::semibold);
    const int textLeft = int(10 + box + 10);
    // Kept at zero or above for a tile narrower than its margins and symbol.
    const int textWidth = qMax(0, width() - textLeft - 10);
    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics captionMetrics(captionFont());
    const int block = titleMetrics.height() + 2 + captionMetrics.height();
    // Centres the two lines and their gap of 2 as one block: line heights of 16 and 14 make 32,
    // which starts at 13 in a tile 58 high.
    const int top = (height() - block) / 2;
    painter.setFont(titleFont());
    painter.setPen(m_selected ? accent : Theme::colorFor(this, ThemeColor::label));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(m_policy), Qt::ElideRight, textWidth));
    painter.setFont(captionFont());
    painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    painter.drawText(QRect(textLeft, top + titleMetrics.height() + 2, textWidth, captionMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     captionMetrics.elidedText(caption(m_policy), Qt::ElideRight, textWidth));
    FocusVisibility::paintRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
}

ConflictPolicyTileLayout::ConflictPolicyTileLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

ConflictPolicyTileLayout::~ConflictPolicyTileLayout()
{
    // The layout owns its items, but deleting a widget's item leaves the widget itself to its
    // parent.
    qDeleteAll(m_items);
}

void ConflictPolicyTileLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

QLayoutItem *ConflictPolicyTileLayout::takeAt(int index)
{
    // Qt empties a layout by taking items until it gets null, so a bad index must return null; a
    // taken item belongs to the caller.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int ConflictPolicyTileLayout::widestItem() const
{
    int widest = 0;
    for (const QLayoutItem *item : m_items)
        widest = qMax(widest, item->sizeHint().width());
    return widest;
}

int ConflictPolicyTileLayout::rowHeight() const
{
    int tallest = 0;
    for (const QLayoutItem *item : m_items)
        tallest = qMax(tallest, item->sizeHint().height());
    return tallest;
}

// With a widest tile of 130, a width of 520 gives 4 columns, 519 gives 2 and 259 gives 1. Three
// columns are never tried, as they would leave one tile alone in the second row.
int ConflictPolicyTileLayout::columnsFor(int width) const
{
    // The first grid whose columns all get their tile's natural width.
    const int widest = widestItem();
    for (const int columns : {4, 2})
        if (columns * widest <= width)
            return columns;
    return 1;
}

QSize ConflictPolicyTileLayout::sizeHint() const
{
    // Asks for the width at which columnsFor() picks four columns, hence the height of a single
    // row.
    return {4 * widestItem(), rowHeight()};
}

QSize ConflictPolicyTileLayout::minimumSize() const
{
    return {0, rowHeight()};
}

int ConflictPolicyTileLayout::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up, so a partly filled row counts: four items take 1, 2 or 4 rows in 4, 2 or 1
    // columns, and an empty layout takes none.
    const int rows = (int(m_items.size()) + columns - 1) / columns;
    return rows * rowHeight();
}

void ConflictPolicyTileLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const int columns = columnsFor(rect.width());
    const int row = rowHeight();
    for (int index = 0; index < m_items.size(); ++index) {
        const int column = index % columns;
        // Both edges come from the full width, so neighbours meet exactly and the remainder is
        // spread: 403 in four columns has edges at 0, 100, 201, 302 and 403. A fixed column width
        // of 100 would leave 3 pixels bare.
        const int left = rect.x() + rect.width() * column / columns;
        const int right = rect.x() + rect.width() * (column + 1) / columns;
        m_items.at(index)->setGeometry(QRect(left, rect.y() + (index / columns) * row, right - left, row));
    }
}

ConflictPolicyGrid::ConflictPolicyGrid(QWidget *parent)
    : QWidget(parent), m_layout(new ConflictPolicyTileLayout(this))
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells the enclosing layout to ask for a height to match the width, since fewer columns need
    // more rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const OutputFileConflictPolicy value : allCases<OutputFileConflictPolicy>()) {
        auto *tile = new ConflictPolicyTile(value, this);
        connect(tile, &QAbstractButton::clicked, this, [this, value] { Q_EMIT policyPressed(value); });
        m_layout->addWidget(tile);
        m_tiles.append(tile);
    }
}

void ConflictPolicyGrid::setSelectedPolicy(OutputFileConflictPolicy policy)
{
    // Each tile is set, not just the new one, so the former choice loses its mark.
    for (ConflictPolicyTile *tile : std::as_const(m_tiles))
        tile->setSelected(tile->policy() == policy);
}

int ConflictPolicyGrid::columnCount() const
{
    // Matches the columns setGeometry() uses, because the layout has no margins and so gets the
    // full width.
    return m_layout->columnsFor(width());
}

void ConflictPolicyGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    RoundedBorder::paint(painter, QRectF(rect()), QSizeF(gridCorner, gridCorner), 0.18, this);
}
