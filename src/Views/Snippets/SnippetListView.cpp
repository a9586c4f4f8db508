#include "Views/Snippets/SnippetListView.h"

#include "Models/PromptChainCode.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/NewRowList.h"
#include "Views/LibraryModels/SnippetsViewModel.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Snippets/NewSnippetGhostRow.h"
#include "Views/Snippets/SnippetRow.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int snippetIDRole = Qt::UserRole + 2;

} // namespace

SnippetListView::SnippetListView(SnippetsViewModel &snippets, bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_snippets(snippets)
{
    setObjectName(QStringLiteral("SnippetListView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new ListScreenHeader(
        QStringLiteral("Snippets"),
        QStringLiteral("Snippets are reusable text blocks you can insert across many prompts."),
        QStringLiteral("snippets"), SearchField::Look(), navigationSidebarMinified, this);
    m_count = new ElidedLabel(QString(), Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                              ElidedLabel::rowText(), m_header);
    m_count->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_header->addTrailing(m_count);
    m_header->searchField()->setObjectName(QStringLiteral("snippetSearchField"));
    m_header->onQueryEdited = [this](const QString &query) { m_snippets.setSearchQuery(query); };
    column->addWidget(m_header);

    m_list = new NewRowList(this);
    m_list->onNewRow = [this] { m_snippets.createSnippet(); };
    m_list->onDelete = [this] { requestDeleteOfCurrentRow(); };
    m_list->setObjectName(QStringLiteral("snippetList"));
    Accessibility::setLabel(m_list, QStringLiteral("Snippets"));
    column->addWidget(m_list, 1);

    connect(m_list, &QListWidget::itemSelectionChanged, this, &SnippetListView::listSelectionChanged);
    connect(&m_snippets, &SnippetsViewModel::searchQueryChanged, this, [this] {
        refreshSearchField();
        refreshRows();
    });
    connect(&m_snippets, &SnippetsViewModel::snippetsChanged, this, &SnippetListView::refreshRows);
    connect(&m_snippets, &SnippetsViewModel::selectedIDChanged, this, &SnippetListView::applySelection);

    m_presenter = presentDestructiveConfirmations(this, &m_snippets);

    setTabOrder(m_header->clearButton(), m_list);
    refreshSearchField();
    refreshRows();
}

QList<SnippetRow *> SnippetListView::snippetRows() const
{
    QList<SnippetRow *> rows;
    for (int i = 0; i < m_list->count(); ++i)
        if (auto *row = qobject_cast<SnippetRow *>(m_list->itemWidget(m_list->item(i))))
            rows.append(row);
    return rows;
}

void SnippetListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        m_snippets.reload();
}

void SnippetListView::refreshSearchField()
{
    m_header->showQuery(m_snippets.searchQuery());
}

void SnippetListView::refreshRows()
{
    m_rebuilding = true;
    const QSignalBlocker blocker(m_list);
    const int currentRow = m_list->currentRow();
    m_list->clear();
    m_count->setText(QString::number(m_snippets.snippets().size()));

    auto *newItem = new QListWidgetItem(m_list);
    newItem->setData(NewRowList::newRowRole, true);
    newItem->setData(Qt::AccessibleTextRole, NewSnippetGhostRow::accessibilityLabel());
    newItem->setData(Qt::AccessibleDescriptionRole, NewSnippetGhostRow::accessibilityHint());
    m_newRow = new NewSnippetGhostRow;
    m_newRow->setAttribute(Qt::WA_TransparentForMouseEvents);
    newItem->setSizeHint(m_newRow->sizeHint());
    m_list->setItemWidget(newItem, m_newRow);

    const QList<Snippet> shown = m_snippets.filteredSnippets();
    // Every count in one read, when the rows are built: never while painting.
    const QHash<QString, qint64> counts =
        shown.isEmpty() ? QHash<QString, qint64>() : m_snippets.usageCounts();
    for (const Snippet &snippet : shown) {
        const qint64 count = counts.value(PromptChainCode::normalized(snippet.identifier));
        auto *item = new QListWidgetItem(m_list);
        item->setData(snippetIDRole, snippet.id);
        item->setData(Qt::AccessibleTextRole, SnippetRow::accessibilityText(snippet, count));
        item->setData(Qt::AccessibleDescriptionRole, SnippetRow::hint());
        auto *row = new SnippetRow(snippet, count);
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
    m_noMatch = shown.isEmpty() && !m_snippets.searchQuery().trimmed().isEmpty()
                    ? m_list->addNoMatchLine(noMatchText())
                    : nullptr;
    // The keyboard's place survives the rebuild (a selection moves it below).
    if (currentRow >= 0 && currentRow < m_list->count())
        m_list->setCurrentRow(currentRow, QItemSelectionModel::NoUpdate);
    m_rebuilding = false;
    applySelection();
}

void SnippetListView::applySelection()
{
    const std::optional<QUuid> id = m_snippets.selectedID();
    const QSignalBlocker blocker(m_list);
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool selected = id && item->data(snippetIDRole).toUuid() == *id;
        item->setSelected(selected);
        if (auto *row = qobject_cast<SnippetRow *>(m_list->itemWidget(item)))
            row->setHighlighted(selected);
        if (selected) {
            m_list->setCurrentItem(item, QItemSelectionModel::NoUpdate);
            m_list->scrollToItem(item);
        }
    }
    m_list->viewport()->update();
}

void SnippetListView::listSelectionChanged()
{
    if (m_rebuilding)
        return;
    for (QListWidgetItem *item : m_list->selectedItems()) {
        const QUuid id = item->data(snippetIDRole).toUuid();
        if (!id.isNull()) {
            m_snippets.setSelectedID(id);
            return;
        }
    }
}

void SnippetListView::requestDeleteOfCurrentRow()
{
    QListWidgetItem *item = m_list->currentItem();
    const QUuid id = item ? item->data(snippetIDRole).toUuid() : QUuid();
    if (id.isNull())
        return;
    for (const Snippet &snippet : m_snippets.snippets())
        if (snippet.id == id) {
            m_snippets.requestDelete(snippet);
            return;
        }
}
