#pragma once

#include "Views/Controls/SearchField.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class LibraryListModel;
class ListScreenHeader;
class QLabel;
class QStackedLayout;

// A library screen's frameless, single-selection list whose first row makes a new item: that row
// is never selected, and a click on it or Return, Enter or Space while it is current calls
// `onNewRow`. Delete on an item's row calls `onDelete`. A screen reader is told that a row took
// the focus only when the list has the keyboard and the row is not merely put back after a reload.
class LibraryListView final : public QListView {
    Q_OBJECT

public:
    explicit LibraryListView(QWidget *parent = nullptr);

    std::function<void()> onNewRow;
    std::function<void()> onDelete;

    // Makes `index` current without telling assistive technology: the keyboard was there already.
    void restoreCurrentIndex(const QModelIndex &index);
    // Selects `index` without telling assistive technology: it was selected before a reload.
    void restoreSelection(const QModelIndex &index);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void keyPressEvent(QKeyEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    bool m_restoring = false;
};

// Draws a library list's rows: the style's row background (selection and hover) under each row,
// then the item's row widget, built by the screen once per row and kept off screen until the
// model changes, and the no-match line. The new-item row's own widget sits on its row. Screens
// derive from `LibraryRowDelegateFor`, whose hooks see only their own rows.
class LibraryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    LibraryRowDelegate(LibraryListModel &model, QObject *parent);
    ~LibraryRowDelegate() override;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

    // The widget that draws list row `row` (an item or the no-match line), built on first use.
    QWidget *rowWidget(int row) const;
    QLabel *noMatchLine() const;
    void setNewRowWidget(QWidget *widget) { m_newRow = widget; }

protected:
    // The widget that shows `item` of the screen's model.
    virtual QWidget *makeItemRow(int item) const = 0;
    // Shows an item's row, as makeItemRow built it, as selected or not. Never given the no-match
    // line or the new-item row.
    virtual void showItemSelected(QWidget &row, bool selected) const = 0;

private:
    void forgetRows();

    LibraryListModel &m_model;
    QPointer<QWidget> m_newRow;
    // Shown so that the rows' layouts work, but never on screen.
    std::unique_ptr<QWidget> m_host;
    struct Row {
        QWidget *widget = nullptr;
        bool isItem = false;
        // Its size on its own, before it joined the host.
        QSize size;
    };
    mutable std::map<int, Row> m_rows;
};

// A library list's delegate whose item rows are all `RowWidget`s.
template <class RowWidget> class LibraryRowDelegateFor : public LibraryRowDelegate {
public:
    using LibraryRowDelegate::LibraryRowDelegate;

protected:
    virtual RowWidget *makeRow(int item) const = 0;
    // Shows `row` as selected or not (the selection's text colour, say).
    virtual void showRowSelected(RowWidget &, bool) const {}

private:
    QWidget *makeItemRow(int item) const final { return makeRow(item); }
    // Only ever given what makeItemRow built.
    void showItemSelected(QWidget &row, bool selected) const final
    {
        showRowSelected(static_cast<RowWidget &>(row), selected);
    }
};

// A library screen's list column: the header (title, explanation, search), then the list over the
// screen's model, or instead of it the screen's empty state. It keeps the list's selection and the
// model's selected ID in step, puts the new-item row's widget on its row after each reload, keeps
// the keyboard's row across a reload, and hands the user's choices to the screen: a new item (the
// new-item row, or Alt+N anywhere in the column), a selection, a deletion (Delete on an item's row).
class LibraryListColumn : public QWidget {
    Q_OBJECT

public:
    struct Texts {
        QString title;
        QString info;
        // What the search field searches, in lower case: "Search <searched>...".
        QString searched;
        // The list's accessible name.
        QString listName;
    };

    // Takes `model` as its child, and `delegate` as the list's.
    LibraryListColumn(const Texts &texts, const SearchField::Look &look, bool navigationSidebarMinified,
                      LibraryListModel &model, LibraryRowDelegate *delegate, QWidget *parent = nullptr);

    ListScreenHeader *header() const { return m_header; }
    LibraryListView *list() const { return m_list; }
    LibraryListModel &model() const { return m_model; }
    LibraryRowDelegate *delegate() const { return m_delegate; }
    QWidget *newRowWidget() const;
    // The no-match line while it shows, else null.
    QLabel *noMatchLabel() const;
    // The item rows' widgets in list order.
    QList<QWidget *> itemRows() const;

    // Builds the new-item row's widget, each time the list is reloaded.
    std::function<QWidget *()> makeNewRow;
    std::function<void()> onNewRow;
    // The selected item's ID, and the user's choice of one.
    std::function<std::optional<QUuid>()> selectedID;
    std::function<void(const QUuid &)> onSelect;
    // The user asks to delete the item with this ID.
    std::function<void(const QUuid &)> onDelete;

    // Shows `view` instead of the list while `shown`.
    void setEmptyState(QWidget *view);
    void showEmptyState(bool shown);
    bool showsEmptyState() const;

    // Shows the model's selected item as the list's selection, and scrolls to it.
    void showSelection();
    // Reloads the model; the list follows.
    void reload();

private:
    void afterReset();
    // Selects the model's selected item; with `moveCurrent` the keyboard goes to it as well.
    void applySelection(bool moveCurrent);
    void listSelectionChanged();

    LibraryListModel &m_model;
    LibraryRowDelegate *m_delegate = nullptr;
    ListScreenHeader *m_header = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_emptyState = nullptr;
    LibraryListView *m_list = nullptr;
    QPointer<QWidget> m_newRow;
    // The keyboard's row before a reload: its item, or the new-item row.
    struct CurrentRow {
        bool isNewRow = false;
        QUuid id;
        int row = -1;
    };
    std::optional<CurrentRow> m_currentBeforeReset;
    // The selected item's ID the last time the list showed it.
    std::optional<QUuid> m_shownSelection;
    bool m_applying = false;
};
