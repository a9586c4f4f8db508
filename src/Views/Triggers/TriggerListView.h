#pragma once

#include "Views/Controls/NewPromptGhostRow.h"
#include "Views/Controls/NewRowList.h"

#include <QWidget>

class ListScreenHeader;
class QLabel;
class QStackedLayout;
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

private:
    bool m_enabled;
};

// The triggers screen's list column: title with its explanation, the search row, then either
// "No prompts yet" (no prompt in the library) or the list (the new-trigger row, one row per shown
// trigger, and a line when the search matches none). Selection and search live in the model.
class TriggerListView : public QWidget {
    Q_OBJECT

public:
    static QString rowHint() { return QStringLiteral("Opens the trigger editor"); }

    // `triggers` must outlive the view. Reloads the model as it comes on screen.
    TriggerListView(TriggerViewModel &triggers, bool navigationSidebarMinified, QWidget *parent = nullptr);

    ListScreenHeader *header() const { return m_header; }
    QListWidget *listWidget() const { return m_list; }
    // The "No prompts yet" placeholder, shown instead of the list when there is no prompt.
    QWidget *noPromptsView() const { return m_noPrompts; }
    bool showsNoPrompts() const;
    QLabel *noMatchLabel() const { return m_noMatch; }
    NewTriggerGhostRow *newTriggerRow() const { return m_newRow; }
    // The trigger rows in list order (the new-trigger row excluded).
    QList<QWidget *> triggerRows() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void refreshSearchField();
    void applySelection();
    void listSelectionChanged();
    void create();

    TriggerViewModel &m_triggers;
    ListScreenHeader *m_header = nullptr;
    QStackedLayout *m_content = nullptr;
    QWidget *m_noPrompts = nullptr;
    NewRowList *m_list = nullptr;
    QLabel *m_noMatch = nullptr;
    NewTriggerGhostRow *m_newRow = nullptr;
    bool m_rebuilding = false;
};
