#pragma once

#include "Views/Controls/LibraryListColumn.h"

#include <QWidget>

class DestructiveConfirmationPresenter;
class ElidedLabel;
class NewSnippetGhostRow;
class QLabel;
class SnippetListModel;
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
    static QString noMatchText();

    // `snippets` must outlive the view.
    SnippetListView(SnippetsViewModel &snippets, bool navigationSidebarMinified, QWidget *parent = nullptr);

    ElidedLabel *countText() const { return m_count; }
    ListScreenHeader *header() const { return m_column->header(); }
    QListView *listView() const { return m_column->list(); }
    SnippetListModel &listModel() const { return *m_model; }
    NewSnippetGhostRow *newSnippetRow() const;
    // The no-match line while it shows, else null.
    QLabel *noMatchLabel() const { return m_column->noMatchLabel(); }
    // The widgets that draw the snippet rows, in list order.
    QList<SnippetRow *> snippetRows() const;
    DestructiveConfirmationPresenter *confirmationPresenter() const { return m_presenter; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void requestDelete(const QUuid &id);

    SnippetsViewModel &m_snippets;
    SnippetListModel *m_model = nullptr;
    LibraryListColumn *m_column = nullptr;
    ElidedLabel *m_count = nullptr;
    DestructiveConfirmationPresenter *m_presenter = nullptr;
};
