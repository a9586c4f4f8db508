#pragma once

#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QAbstractListModel>
#include <QList>
#include <QRect>

#include <optional>

// The popup's size and place, from the caret's rectangle in the text area's coordinates (scrolling
// included): 280 wide, 36 per row for one to six rows, more rows scroll; 2 below the caret. Within
// `bounds` (the visible part of the editor, same coordinates) it moves left near the right edge,
// opens above the caret when there is no room below, and narrows or shows fewer rows when the
// editor is smaller than it.
namespace CompletionPopupGeometry {
inline constexpr int width = 280;
inline constexpr int rowHeight = 36;
inline constexpr int visibleRows = 6;
inline constexpr int gap = 2;
// Where the caret has no glyph to measure.
inline constexpr QSize emptyAnchorSize{1, 18};

QSize size(qsizetype itemCount);
QRect frame(const QRect &anchor, qsizetype itemCount, const QRect &bounds);
} // namespace CompletionPopupGeometry

// The rows of the completion popup or a token picker. The popup highlights one row, the first each
// time the list is set, which moves without wrapping;
// a picker's rows never look selected.
class MarkdownCompletionListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { detailRole = Qt::UserRole + 1, insertableRole, highlightedRole };

    explicit MarkdownCompletionListModel(bool highlightsSelection, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<MarkdownCompletionItem> &items() const { return m_items; }
    void updateItems(const QList<MarkdownCompletionItem> &items);
    int selectedIndex() const { return m_selectedIndex; }
    // A row within the items becomes the highlighted one; others are refused.
    bool selectRow(int row);
    void moveSelectionDown();
    void moveSelectionUp();
    std::optional<MarkdownCompletionItem> selectedItem() const;
    // The item of a row, or none outside the items.
    std::optional<MarkdownCompletionItem> itemAt(int row) const;

private:
    void setSelectedIndex(int index);

    QList<MarkdownCompletionItem> m_items;
    int m_selectedIndex = 0;
    bool m_highlightsSelection;
};
