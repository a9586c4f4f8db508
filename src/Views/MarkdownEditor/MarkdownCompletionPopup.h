#pragma once

#include "Views/MarkdownEditor/MarkdownCompletion.h"

#include <QWidget>

#include <functional>
#include <optional>

class MarkdownCompletionListModel;
class QListView;

// The completion popup's list: one row per item, one of them highlighted. It never takes the
// keyboard: the text view keeps it and hands the popup's keys over as commands. A click moves the
// highlight; a double-click accepts the row.
class MarkdownCompletionPopup : public QWidget {
    Q_OBJECT

public:
    explicit MarkdownCompletionPopup(QWidget *parent = nullptr);

    // Called on a double-click with the highlighted item.
    void setOnSelect(std::function<void(const MarkdownCompletionItem &)> action)
    {
        m_onSelect = std::move(action);
    }

    void updateItems(const QList<MarkdownCompletionItem> &items);
    void moveSelectionDown();
    void moveSelectionUp();
    std::optional<MarkdownCompletionItem> selectedItem() const;
    int selectedIndex() const;
    void acceptSelected();
    // 280 wide, 36 per row for up to six rows.
    QSize preferredContentSize() const;

    // Brings the highlighted row into view, once the list has its final size.
    void scrollToSelection();

    QListView *listView() const { return m_list; }
    MarkdownCompletionListModel *model() const { return m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Selects the highlighted row in the view and tells a reader of it.
    void tellHighlight();

    std::function<void(const MarkdownCompletionItem &)> m_onSelect;
    MarkdownCompletionListModel *m_model = nullptr;
    QListView *m_list = nullptr;
};
