/*
 * Holds the fetched snippets and the selected id, and keeps the selection pointing at a listed
 * snippet whenever the list is reloaded.
 */
#include "Views/Snippets/SnippetsViewModel.h"

#include <algorithm>

SnippetsViewModel::SnippetsViewModel(SnippetRepository repository, QObject *parent)
    : QObject(parent), m_repository(std::move(repository))
{
}

void SnippetsViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void SnippetsViewModel::reload()
{
    auto fetched = m_repository.fetchSnippets();
    m_snippets = fetched ? std::move(*fetched) : QList<Snippet>();
    // Sent before the selection is corrected: during this signal selectedID() may still name a
    // snippet that has gone, and selectedSnippet() then returns none. A selectedIDChanged follows
    // if the selection moves.
    Q_EMIT snippetsChanged();
    if (!m_selectedID)
        return;
    const bool listed = std::any_of(m_snippets.cbegin(), m_snippets.cend(),
                                    [this](const Snippet &snippet) { return snippet.id == *m_selectedID; });
    if (!listed)
        setSelectedID(m_snippets.isEmpty() ? std::nullopt : std::optional<QUuid>(m_snippets.first().id));
}

std::optional<Snippet> SnippetsViewModel::selectedSnippet() const
{
    if (!m_selectedID)
        return std::nullopt;
    for (const Snippet &snippet : m_snippets) {
        if (snippet.id == *m_selectedID)
            return snippet;
    }
    return std::nullopt;
}
