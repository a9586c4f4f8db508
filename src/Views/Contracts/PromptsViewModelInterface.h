#pragma once

#include "Models/Prompt.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

// What the main window and its routing use of the prompt library's model: the shown list (the
// project filter and the search applied), every prompt, and the selection the window writes to
// carry out an open request.
class PromptsViewModelInterface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const QList<Prompt> &prompts() const = 0;
    virtual const QList<Prompt> &allPrompts() const = 0;
    virtual std::optional<QUuid> selectedID() const = 0;
    virtual void setSelectedID(const std::optional<QUuid> &id) = 0;
    // The list's search text; an open request clears it so that no search hides the prompt.
    virtual QString searchQuery() const = 0;
    virtual void setSearchQuery(const QString &query) = 0;
    // Reloads the lists for the current section and search; keeps the selection.
    virtual void loadPrompts() = 0;
    // The same reload with the library read off the GUI thread, where the model can: a window
    // showing for the first time over a large library answers at once. A change of the lists
    // made meanwhile wins over it. By default the reload is done at once.
    virtual void loadPromptsInBackground() { loadPrompts(); }
    // Follows a change of that one prompt (written, created or deleted) where the model can
    // without reloading the rest; by default it reloads.
    virtual void refreshPrompt(const QUuid &id)
    {
        Q_UNUSED(id);
        loadPrompts();
    }

    // The shown prompt whose id is selected: one the filter or the search hides is not selected.
    virtual std::optional<Prompt> selectedPrompt() const;

Q_SIGNALS:
    void promptsChanged();
    void selectedIDChanged();
    // The user made a prompt (New Prompt) and has yet to name it; the editor showing it takes it
    // from there.
    void newPromptToName(const QUuid &id);
};
