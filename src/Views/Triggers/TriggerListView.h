#pragma once

#include "Views/Controls/LibraryListColumn.h"
#include "Views/Controls/NewPromptGhostRow.h"

#include <QWidget>

class ListScreenHeader;
class QLabel;
class TriggerListModel;
class TriggerViewModel;

// The first row of the trigger list: the library lists' new-item row saying "New Trigger", dimmed
// with the reason when no prompt can be automated.
class NewTriggerGhostRow : public NewPromptGhostRow {
    Q_OBJECT

public:
    NewTriggerGhostRow(bool enabled, QWidget *parent = nullptr);
    bool canCreate() const { return m_enabled; }
    QString caption() const;
    qreal opacity() const;
    // At least 40 px tall.
    QSize sizeHint() const override;

private:
    bool m_enabled;
};

// The triggers screen's list column: title with its explanation, the search row, then either
// "No prompts yet" (no prompt in the library) or the list (the new-trigger row, one row per shown
// trigger, and a line when the search matches none). Selection and search live in the model.
class TriggerListView : public QWidget {
    Q_OBJECT

public:
    static QString rowHint();

    // `triggers` must outlive the view. Reloads the model as it comes on screen.
    TriggerListView(TriggerViewModel &triggers, bool navigationSidebarMinified, QWidget *parent = nullptr);

    ListScreenHeader *header() const { return m_column->header(); }
    QListView *listView() const { return m_column->list(); }
    TriggerListModel &listModel() const { return *m_model; }
    // The "No prompts yet" placeholder, shown instead of the list when there is no prompt.
    QWidget *noPromptsView() const { return m_noPrompts; }
    bool showsNoPrompts() const { return m_column->showsEmptyState(); }
    QLabel *noMatchLabel() const { return m_column->noMatchLabel(); }
    NewTriggerGhostRow *newTriggerRow() const;
    // The widgets that draw the trigger rows, in list order (the new-trigger row excluded).
    QList<QWidget *> triggerRows() const { return m_column->itemRows(); }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reload();
    void create();

    TriggerViewModel &m_triggers;
    TriggerListModel *m_model = nullptr;
    LibraryListColumn *m_column = nullptr;
    QWidget *m_noPrompts = nullptr;
};
