/*
 * Builds the snippets column and wires it to the snippets model in both directions. User actions
 * (typing a query, selecting, creating, deleting) go to the model through the column's and
 * header's callbacks; the model's signals come back and rebuild the rows, the count and the
 * selection. The view keeps no copy of the query or selection, so what it shows follows the model.
 */
#include "Views/Snippets/SnippetListView.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Snippets/NewSnippetGhostRow.h"
#include "Views/Snippets/SnippetListModel.h"
#include "Views/Snippets/SnippetRow.h"
#include "Views/Style/Theme.h"

#include <QLineEdit>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// Each snippet drawn by its SnippetRow, in the selection's text colour while selected.
class SnippetRowDelegate final : public LibraryRowDelegateFor<SnippetRow> {
public:
    SnippetRowDelegate(SnippetListModel &model, QObject *parent)
        : LibraryRowDelegateFor<SnippetRow>(model, parent), m_model(model)
    {
    }

protected:
    SnippetRow *makeRow(int item) const override
    {
        // The row gets its snippet and count here, at construction; the count comes from the list
        // model's last read, not from storage.
        return new SnippetRow(m_model.snippet(item), m_model.usageCount(item));
    }

    void showRowSelected(SnippetRow &row, bool selected) const override
    {
        if (row.isHighlighted() != selected)
            row.setHighlighted(selected);
    }

private:
    SnippetListModel &m_model;
};

} // namespace

QString SnippetListView::noMatchText()
{
    return SnippetListModel::noMatchLine();
}

SnippetListView::SnippetListView(SnippetsViewModel &snippets, bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_snippets(snippets)
{
    setObjectName(QStringLiteral("SnippetListView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Order matters: the column and the row delegate both take the list model by reference, and
    // header() below goes through m_column.
    m_model = new SnippetListModel(snippets, &SnippetRow::accessibilityText, SnippetRow::hint(), this);
    m_column = new LibraryListColumn(
        {QStringLiteral("Snippets"),
         QStringLiteral("Snippets are reusable text blocks you can insert across many prompts."),
         QStringLiteral("snippets"), QStringLiteral("Snippets")},
        SearchField::Look(), navigationSidebarMinified, *m_model, new SnippetRowDelegate(*m_model, this),
        this);
    layout->addWidget(m_column);

    m_count = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                              ElidedLabel::rowText(), header());
    m_count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    header()->addTrailing(m_count);
    header()->searchField()->setObjectName(QStringLiteral("snippetSearchField"));
    // Typing makes a round trip: the query goes to the model, whose searchQueryChanged then
    // updates the field and reloads the rows.
    header()->onQueryEdited = [this](const QString &query) { m_snippets.setSearchQuery(query); };
    m_column->list()->setObjectName(QStringLiteral("snippetList"));
    m_column->makeNewRow = [] { return new NewSnippetGhostRow; };
    m_column->onNewRow = [this] { m_snippets.createSnippet(); };
    m_column->onDelete = [this](const QUuid &id) { requestDelete(id); };
    m_column->selectedID = [this] { return m_snippets.selectedID(); };
    m_column->onSelect = [this](const QUuid &id) { m_snippets.setSelectedID(id); };

    // The count covers all snippets, not the filtered ones: with 12 stored and 3 matching the
    // search, it still reads 12.
    const auto reload = [this] {
        m_count->setText(QString::number(m_snippets.snippets().size()));
        m_column->reload();
    };
    connect(&m_snippets, &SnippetsViewModel::searchQueryChanged, this, [this, reload] {
        header()->showQuery(m_snippets.searchQuery());
        reload();
    });
    connect(&m_snippets, &SnippetsViewModel::snippetsChanged, this, reload);
    connect(&m_snippets, &SnippetsViewModel::selectedIDChanged, m_column, &LibraryListColumn::showSelection);

    m_presenter = presentDestructiveConfirmations(this, &m_snippets);
    m_presenter->setKeyboardWhenGone(m_column->list());

    // The signals report later changes only, so the query and rows the model already holds are
    // shown once here.
    header()->showQuery(m_snippets.searchQuery());
    reload();
}

NewSnippetGhostRow *SnippetListView::newSnippetRow() const
{
    // The cast relies on makeNewRow, set in the constructor, which creates this type.
    return static_cast<NewSnippetGhostRow *>(m_column->newRowWidget());
}

QList<SnippetRow *> SnippetListView::snippetRows() const
{
    QList<SnippetRow *> rows;
    for (QWidget *row : m_column->itemRows())
        rows.append(static_cast<SnippetRow *>(row));
    return rows;
}

void SnippetListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a minimized window being
    // restored, and do not reload.
    if (!event->spontaneous())
        m_snippets.reload();
}

void SnippetListView::requestDelete(const QUuid &id)
{
    // The list reports an id while the model wants the whole snippet. The search covers all
    // snippets, filtered out or not, and an unknown id does nothing.
    for (const Snippet &snippet : m_snippets.snippets())
        if (snippet.id == id) {
            m_snippets.requestDelete(snippet);
            return;
        }
}
