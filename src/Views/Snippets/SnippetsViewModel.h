#pragma once

#include "Models/Snippet.h"
#include "Storage/SnippetRepository.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// The snippets section's model: every stored snippet, by title under the user's locale, and the
// selection. One per main window, on the GUI thread. Creating it reads nothing.
class SnippetsViewModel : public QObject {
    Q_OBJECT

public:
    explicit SnippetsViewModel(SnippetRepository repository, QObject *parent = nullptr);

    const SnippetRepository &repository() const { return m_repository; }

    const QList<Snippet> &snippets() const { return m_snippets; }
    std::optional<QUuid> selectedID() const { return m_selectedID; }
    void setSelectedID(const std::optional<QUuid> &id);

    // Reads every snippet (a failed read gives an empty list, with no message). A selection that
    // is no longer listed moves to the first snippet, or to none; no selection stays none.
    void reload();
    // The listed snippet whose id is selectedID, or none.
    std::optional<Snippet> selectedSnippet() const;

Q_SIGNALS:
    void snippetsChanged();
    void selectedIDChanged();

private:
    SnippetRepository m_repository;
    QList<Snippet> m_snippets;
    std::optional<QUuid> m_selectedID;
};
