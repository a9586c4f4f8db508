#pragma once

#include "Views/Controls/NewRowList.h"

#include <QWidget>

class DestructiveConfirmationPresenter;
class NewSnippetGhostRow;
class ElidedLabel;
class ListScreenHeader;
class QLabel;
class SnippetRow;
class SnippetsViewModel;

// The snippets section's list column: "Snippets" with its explanation and the number of all
// snippets, the search row, a divider, then the list (the new-snippet row first, one row per
// snippet the search keeps, and a line when it keeps none). Selection and search text live in the
// model; the column reloads it each time it is shown. Return on the new-snippet row creates a
// snippet, Delete on a snippet asks to delete it. The column also presents the model's delete
// confirmation, for itself and for the editor beside it: one request, one dialog.
class SnippetListView : public QWidget {
    Q_OBJECT

public:
    static QString noMatchText() { return QStringLiteral("No snippets match your search."); }

    // `snippets` must outlive the view.
    SnippetListView(SnippetsViewModel &snippets, bool navigationSidebarMinified, QWidget *parent = nullptr);

    ElidedLabel *countText() const { return m_count; }
    ListScreenHeader *header() const { return m_header; }
    QListWidget *listWidget() const { return m_list; }
    NewSnippetGhostRow *newSnippetRow() const { return m_newRow; }
    // The no-match line while it shows, else null.
    QLabel *noMatchLabel() const { return m_noMatch; }
    // The snippet rows in list order.
    QList<SnippetRow *> snippetRows() const;
    DestructiveConfirmationPresenter *confirmationPresenter() const { return m_presenter; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refreshRows();
    void refreshSearchField();
    void applySelection();
    void listSelectionChanged();
    void requestDeleteOfCurrentRow();

    SnippetsViewModel &m_snippets;
    ListScreenHeader *m_header = nullptr;
    ElidedLabel *m_count = nullptr;
    NewRowList *m_list = nullptr;
    NewSnippetGhostRow *m_newRow = nullptr;
    QLabel *m_noMatch = nullptr;
    DestructiveConfirmationPresenter *m_presenter = nullptr;
    bool m_rebuilding = false;
};
