#pragma once

#include "Models/Snippet.h"
#include "Storage/SnippetRepository.h"
#include "Views/Presenters/DestructiveConfirmation.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

class NotificationHub;

// The snippets section's model: every stored snippet, by title under the user's locale, the
// selection, the list's search text, the delete confirmation awaiting an answer and the text of the
// last failed change. One per main window, on the GUI thread; list and editor share it. Creating it
// reads nothing. Every stored save or update posts promptsDidChange (prompt texts may have been
// rewritten to a new code); creating and deleting post nothing.
class SnippetsViewModel : public QObject {
    Q_OBJECT

public:
    // `hub` must outlive the model.
    SnippetsViewModel(SnippetRepository repository, NotificationHub &hub, QObject *parent = nullptr);

    static QString newSnippetTitle() { return QStringLiteral("New Snippet"); }
    static QString newSnippetCode() { return QStringLiteral("new-snippet"); }
    static QString newSnippetContent() { return QStringLiteral("Write your reusable snippet here..."); }

    const SnippetRepository &repository() const { return m_repository; }

    const QList<Snippet> &snippets() const { return m_snippets; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id);
    // Untrimmed, as typed.
    const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation);
    const std::optional<QString> &validationMessage() const { return m_validationMessage; }

    // Reads every snippet (a failed read gives an empty list, with no message). A selection that
    // is no longer listed moves to the first snippet, or to none; no selection stays none.
    void reload();
    // The listed snippet whose id is selectedID, or none.
    std::optional<Snippet> selectedSnippet() const;
    // The snippets whose title, code and content, joined by spaces, contain the trimmed query
    // (letter case ignored); all of them for a blank query.
    QList<Snippet> filteredSnippets() const;
    // How many prompts name each code (by code key), read in one pass over the prompts; empty
    // when the read fails.
    QHash<QString, qint64> usageCounts() const;

    // Stores "New Snippet" under the first free "new-snippet" code, clears the search and selects
    // it. A failure changes nothing but the message.
    void createSnippet();
    // Whether a stored snippet becomes the selection; an editor storing the snippet it has just
    // left must not take the selection back from the one the user chose.
    enum class Selection { selectStored, keep };
    // The coded save: the code as given must be valid; true when stored.
    bool save(const Snippet &snippet, Selection selection = Selection::selectStored);
    // Stores every field but the code and its lock, which stay as stored; true when stored.
    bool update(const Snippet &snippet, Selection selection = Selection::selectStored);
    // Asks before deleting: "Delete <code>?".
    void requestDelete(const Snippet &snippet);
    // Deleting the selected snippet leaves nothing selected; a failure only sets the message.
    void deleteSnippet(const QUuid &id);

Q_SIGNALS:
    void snippetsChanged();
    void selectedIDChanged();
    void searchQueryChanged();
    void pendingDeletionChanged();
    void validationMessageChanged();

private:
    void setValidationMessage(const std::optional<QString> &message);
    // After a stored save or update: the list again, the snippet selected, the notice posted.
    void didStore(const QUuid &id, Selection selection);

    SnippetRepository m_repository;
    NotificationHub &m_hub;
    QList<Snippet> m_snippets;
    std::optional<QUuid> m_selectedID;
    QString m_searchQuery;
    std::optional<DestructiveConfirmation> m_pendingDeletion;
    std::optional<QString> m_validationMessage;
};
