/*
 * Supplies the snippet list's rows from a snapshot: readItems() copies the filtered snippets and
 * their usage counts, and the other item methods answer from that copy by position. An item index
 * therefore holds just until the next read.
 */
#include "Views/Snippets/SnippetListModel.h"

#include "Models/PromptChainCode.h"
#include "Views/LibraryModels/SnippetsViewModel.h"

SnippetListModel::SnippetListModel(SnippetsViewModel &snippets, SpokenText spokenText, QString rowHint,
                                   QObject *parent)
    : LibraryListModel(noMatchLine(), parent), m_snippets(snippets), m_spokenText(std::move(spokenText)),
      m_rowHint(std::move(rowHint))
{
}

int SnippetListModel::readItems()
{
    m_shown = m_snippets.filteredSnippets();
    // Every count in one read, when the rows are built.
    m_counts = m_shown.isEmpty() ? QHash<QString, qint64>() : m_snippets.usageCounts();
    return int(m_shown.size());
}

qint64 SnippetListModel::usageCount(int item) const
{
    // The table is keyed by normalized code, so the identifier is normalized before the lookup. A
    // code without an entry gives 0.
    return m_counts.value(PromptChainCode::normalized(m_shown.at(item).identifier));
}

LibraryListModel::NewRow SnippetListModel::newRow() const
{
    return {QStringLiteral("New snippet"), QStringLiteral("Creates reusable prompt text"), QString(), true};
}

QVariant SnippetListModel::itemData(int item, int role) const
{
    switch (role) {
    case Qt::AccessibleTextRole:
        return m_spokenText(m_shown.at(item), usageCount(item));
    case Qt::AccessibleDescriptionRole:
        return m_rowHint;
    default:
        return {};
    }
}

bool SnippetListModel::searchNarrows() const
{
    // A query of nothing but spaces counts as no search.
    return !m_snippets.searchQuery().trimmed().isEmpty();
}
