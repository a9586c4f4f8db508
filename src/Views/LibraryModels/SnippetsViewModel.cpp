/*
 * Holds the stored snippets in memory and brings the list up to date by reading it whole again
 * after a change, so no row is patched in place. The selection is only an id, and the selected
 * snippet and the narrowed list are worked out from the list at each call. Save and update share
 * one closing step, while create and delete do their own clean-up. Setters store the value before
 * they signal, so a slot already reads the new state.
 */
#include "Views/LibraryModels/SnippetsViewModel.h"

#include "Models/SnippetIdentifier.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <algorithm>

SnippetsViewModel::SnippetsViewModel(SnippetRepository repository, NotificationHub &hub, QObject *parent)
    : QObject(parent), m_repository(std::move(repository)), m_hub(hub)
{
}

void SnippetsViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

void SnippetsViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

void SnippetsViewModel::setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation)
{
    // Two confirmations are not compared: only clearing what is already clear is dropped, so a
    // second request over a pending one signals again.
    if (!confirmation && !m_pendingDeletion)
        return;
    m_pendingDeletion = confirmation;
    Q_EMIT pendingDeletionChanged();
}

void SnippetsViewModel::setValidationMessage(const std::optional<QString> &message)
{
    if (message == m_validationMessage)
        return;
    m_validationMessage = message;
    Q_EMIT validationMessageChanged();
}

void SnippetsViewModel::reload()
{
    auto fetched = m_repository.fetchSnippets();
    if (!fetched)
        AppLog::error(AppLog::storage(), "Snippets: reading the snippets failed: %1",
                      fetched.error().description());
    // After a failed read the list is empty, so the check below also clears any selection.
    m_snippets = fetched ? std::move(*fetched) : QList<Snippet>();
    // Sent before the selection is checked, so a slot may still see the id of a vanished row;
    // selectedSnippet gives none for it.
    Q_EMIT snippetsChanged();
    if (!m_selectedID)
        return;
    const bool listed = std::any_of(m_snippets.cbegin(), m_snippets.cend(),
                                    [this](const Snippet &snippet) { return snippet.id == *m_selectedID; });
    // With A, B and C listed and B selected, a reload that finds only A and C selects A.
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

QList<Snippet> SnippetsViewModel::filteredSnippets() const
{
    const QString query = UnicodeText::trimmed(m_searchQuery);
    if (query.isEmpty())
        return m_snippets;
    QList<Snippet> shown;
    for (const Snippet &snippet : m_snippets) {
        // Joined, so a query may run from the end of the title into the code.
        const QString text = QStringList{snippet.title, snippet.identifier, snippet.content}.join(u' ');
        // The fields are joined in a fixed order: title "Greeting" with code "hello" matches "ting
        // hel", but "hello greeting" only if the content holds it.
        if (text.contains(query, Qt::CaseInsensitive))
            shown.append(snippet);
    }
    return shown;
}

QHash<QString, qint64> SnippetsViewModel::usageCounts() const
{
    auto counts = m_repository.countPromptsUsingSnippets();
    if (!counts) {
        AppLog::error(AppLog::storage(), "Snippets: counting the prompts that use snippets failed: %1",
                      counts.error().description());
        return {};
    }
    return *counts;
}

void SnippetsViewModel::createSnippet()
{
    Snippet snippet;
    snippet.id = UuidText::generate();
    snippet.title = newSnippetTitle();
    snippet.identifier = newSnippetCode();
    snippet.content = newSnippetContent();
    snippet.createdAt = QDateTime::currentDateTimeUtc();
    snippet.updatedAt = snippet.createdAt;
    if (auto saved = m_repository.saveSnippet(snippet); !saved) {
        setValidationMessage(saved.error().description());
        return;
    }
    setValidationMessage(std::nullopt);
    // A running search could hide the new row.
    setSearchQuery(QString());
    reload();
    // Selected only after the reload: before it the new id is not listed, and the reload would
    // move the selection to the first row.
    setSelectedID(snippet.id);
}

bool SnippetsViewModel::save(const Snippet &snippet, Selection selection)
{
    // Checked before the repository is touched, so an invalid code leaves the list and the
    // selection as they were.
    if (auto message = SnippetIdentifier::validationMessage(snippet.identifier)) {
        setValidationMessage(message);
        return false;
    }
    if (auto saved = m_repository.saveSnippet(snippet); !saved) {
        setValidationMessage(saved.error().description());
        // The reload does not touch the message, so the reason for the failure stays up beside the
        // rows as stored.
        reload();
        return false;
    }
    didStore(snippet.id, selection);
    return true;
}

bool SnippetsViewModel::update(const Snippet &snippet, Selection selection)
{
    if (auto updated = m_repository.updateSnippet(snippet); !updated) {
        setValidationMessage(updated.error().description());
        reload();
        return false;
    }
    didStore(snippet.id, selection);
    return true;
}

void SnippetsViewModel::didStore(const QUuid &id, Selection selection)
{
    setValidationMessage(std::nullopt);
    // Read before selecting, so that slots of selectedIDChanged find the stored row in the list.
    reload();
    if (selection == Selection::selectStored)
        setSelectedID(id);
    m_hub.post(NotificationHub::promptsDidChange);
}

void SnippetsViewModel::requestDelete(const Snippet &snippet)
{
    const QPointer<SnippetsViewModel> model(this);
    // Only the id goes into the action, so the answer deletes whatever is then stored under it,
    // even if the snippet was edited meanwhile.
    const QUuid id = snippet.id;
    setPendingDeletion(DestructiveConfirmation{
        UuidText::generate(), QStringLiteral("Delete ") + snippet.identifier + u'?',
        QStringLiteral("Prompts that reference this snippet will fail until those references are removed "
                       "or replaced."),
        QStringLiteral("Delete Snippet"), [model, id] {
            if (model)
                model->deleteSnippet(id);
        }});
}

void SnippetsViewModel::deleteSnippet(const QUuid &id)
{
    // A snippet already gone is no failure: nothing is left to delete.
    if (auto deleted = m_repository.deleteSnippet(id); !deleted) {
        setValidationMessage(deleted.error().description());
        return;
    }
    // Cleared before the reload, which would otherwise miss the deleted id and select the first
    // snippet instead.
    if (m_selectedID == id)
        setSelectedID(std::nullopt);
    setValidationMessage(std::nullopt);
    reload();
}
