#pragma once

#include "Models/Prompt.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Shell/SidebarSection.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/SearchService.h"
#include "Utilities/Expected.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Presenters/DestructiveConfirmation.h"

#include <QList>
#include <QString>
#include <QUuid>

class QThreadPool;

#include <functional>
#include <optional>

class AppState;
class NotificationHub;

// The prompt library as the main window shows it, and the one writer of prompts on the library
// screens: the list of the current section narrowed by the search text, every prompt, the pinned
// prompts, the selection, the search text and a pending delete confirmation. One per main window,
// on the GUI thread; repository calls block until done, except the reads handed to the read pool.
//
// The lists hold the listing's copies (PromptRepository::fetchPromptListing: every field but the
// text, of which only the start a row shows), all three built from one read; the selected prompt
// is read whole when it is selected. A save puts the one stored row back into the lists; the other
// changes reload them. Each then posts promptsDidChange with the prompt's id (scoped to that
// prompt unless other prompts changed too), and promptPinStatusDidChange after a save that changed
// the pin. Repository errors are logged once each and otherwise dropped; only the saves hand the
// outcome back, so the editor never reports a failed write as saved.
//
// With a read pool, the full-text search runs on it over the index, never on the GUI thread: the
// shown list keeps what it showed (as the section now holds it) until the latest search answers;
// an answer that a newer search, or a change of the lists, made stale is dropped.
class PromptsViewModel : public PromptsViewModelInterface {
    Q_OBJECT
    Q_PROPERTY(QList<Prompt> prompts READ prompts NOTIFY promptsChanged)
    Q_PROPERTY(QList<Prompt> allPrompts READ allPrompts NOTIFY allPromptsChanged)
    Q_PROPERTY(QList<Prompt> pinnedPrompts READ pinnedPrompts NOTIFY pinnedPromptsChanged)
    Q_PROPERTY(std::optional<QUuid> selectedID READ selectedID WRITE setSelectedID NOTIFY selectedIDChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(std::optional<DestructiveConfirmation> pendingDeletion READ pendingDeletion WRITE
                   setPendingDeletion NOTIFY pendingDeletionChanged)

public:
    // The most search hits asked for; the restriction to the section comes after this limit.
    static constexpr qint64 searchLimit = 50;

    // `saves` (the prompt editors' writer, over the same library), `appState` (read at each reload)
    // and `hub` must outlive the model.
    PromptsViewModel(PromptRepository prompts, AIProfileRepository profiles, SearchService search,
                     PromptSaveWriter &saves, AppState &appState, NotificationHub &hub,
                     QObject *parent = nullptr);

    // The section's prompts (pinned first, then newest), or while the search text is not blank its
    // hits among them in rank order.
    const QList<Prompt> &prompts() const override { return m_prompts; }
    // Every prompt: pinned first, then newest.
    const QList<Prompt> &allPrompts() const override { return m_allPrompts; }
    // Pinned prompts, most recently changed first.
    const QList<Prompt> &pinnedPrompts() const { return m_pinnedPrompts; }
    // While promptsChanged tells of a save that replaced one prompt where it was in the shown list
    // (the same prompts in the same order otherwise), that prompt's id; none for any other change.
    const std::optional<QUuid> &changedInPlace() const { return m_changedInPlace; }

    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    // Signals only a change; reads the newly selected prompt whole first.
    void setSelectedID(const std::optional<QUuid> &id) override;
    // The selected prompt as stored, text and all, while the shown list holds it; none when its
    // read failed (a listing's copy is never handed out for editing).
    std::optional<Prompt> selectedPrompt() const override;

    QString searchQuery() const override { return m_searchQuery; }
    // Signals only a change; the list reloads on that signal, the model does not.
    void setSearchQuery(const QString &query) override;

    // The repositories it writes and reads through, for the editor's own reads.
    const PromptRepository &promptRepository() const { return m_promptRepo; }
    const AIProfileRepository &profileRepository() const { return m_profileRepo; }
    // The prompt editors' ordered writer; an outcome it delivers comes back through takeWrittenSave.
    PromptSaveWriter &saveWriter() { return m_saveWriter; }

    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation);

    // Reads the listing and builds every prompt, the section's prompts (those of the project shown
    // in the sidebar, else every prompt) and the pinned ones from it, then applies the search and
    // reads the selected prompt again. A failed read empties prompts, allPrompts and pinnedPrompts,
    // in that order, and applies no search. Never touches the selection, the search text or the
    // pending deletion.
    void loadPrompts() override;
    // loadPrompts with the listing and the selected prompt read on the pool given to
    // readInBackground (at once without one); when the lists changed since the read began, its
    // result is dropped and the listing read again. A read that finds the lists, their section and
    // the selected prompt as they are, with no search shown, changes and signals nothing.
    void loadPromptsInBackground() override;
    // The pool loadPromptsInBackground reads on; it must outlive the model's reads.
    void readInBackground(QThreadPool &pool) { m_readPool = &pool; }
    // Shows the section narrowed by the search text, without reading the listing again: at once
    // while the text is blank or without a read pool, else once the search on the pool answers.
    // Signals searchApplied when the list shows the answer.
    void applySearchInBackground();
    // Puts the stored row of one prompt back into the lists, or takes it out once it is no longer
    // stored; signals nothing when the lists already hold it as stored. Reloads the lists when the
    // section changed since they were built or the read failed.
    void refreshPrompt(const QUuid &id) override;

    // Stores a stored prompt through the coded save (the code follows a changed name unless
    // locked). A prompt that is no longer stored is not written again.
    Expected<void, RepositoryFailure> save(Prompt prompt);
    // Stores a stored prompt keeping its stored code and code lock.
    Expected<void, RepositoryFailure> savePreservingCode(Prompt prompt);
    // The coded save of a stored prompt whose code changed from `oldCode` to `newCode`, with the
    // references of every other prompt rewritten to the new code, in one write; reloads and posts
    // like save. On failure neither the prompt nor any reference changes.
    Expected<void, RepositoryFailure> saveRewritingReferences(Prompt prompt, const QString &oldCode,
                                                              const QString &newCode);
    // What save() does after its write, for a write made elsewhere (the prompt editor writes on a
    // worker thread): a failed write reloads the lists, a stored one puts `stored` (the row read back
    // after the write; read again when missing) into them, then the notices. `pinBefore` is the pin
    // the write replaced, when it was read.
    void takeWrittenSave(const Prompt &prompt, const Expected<void, RepositoryFailure> &written,
                         std::optional<bool> pinBefore, std::optional<Prompt> stored);
    // Creates the prompt ("✨", blue, fixed profile mode with the default profile when there is
    // one) and selects it. Gives the new id, or none when the write failed.
    std::optional<QUuid> createPrompt(const QUuid &projectID, const QString &name, const QString &promptText);
    // Stores an unpinned copy of the stored prompt (`source` may be a listing's copy) named
    // "<name> (copy)" with a code made from that name, and selects it. Gives the copy's id, or none
    // when a read or the write failed.
    std::optional<QUuid> duplicatePrompt(Prompt source);
    // Stores the prompt under the other project and selects it (also when the write failed). The
    // project it is already in changes nothing. The stored prompt is what moves: `prompt` may be a
    // listing's copy. Once the editors' saves of the prompt have landed (at once when none is on its way).
    void movePromptToProject(Prompt prompt, const QUuid &projectID);
    // Moves the stored prompt with that id; an unknown id or a failed read does nothing.
    void movePrompts(const QUuid &promptID, const QUuid &projectID);
    // Pins or unpins the stored prompt with that id, through the coded save; an unknown id or a
    // failed read does nothing. Waits for the editors' saves of the prompt, as a move does.
    void setPinned(const QUuid &promptID, bool pinned);
    // Asks before deleting: sets pendingDeletion. The confirmation's action does nothing once the
    // model is gone.
    void requestDelete(const Prompt &prompt);
    // Deletes the prompt; clears the selection when it was the selected one. A failed delete only
    // reloads.
    void deletePrompt(Prompt prompt);

    // The values of a new prompt, before the repository settles its code.
    static Prompt newPrompt(const QUuid &projectID, const QString &name, const QString &promptText,
                            const std::optional<QUuid> &defaultProfileID);
    // The values of a duplicate of `source`, before the repository settles its code.
    static Prompt duplicateOf(const Prompt &source);
    static DestructiveConfirmation deletionConfirmation(const Prompt &prompt);

Q_SIGNALS:
    void allPromptsChanged();
    void pinnedPromptsChanged();
    // The shown list holds the answer to the search text of that moment (or the section, when it
    // is blank).
    void searchApplied();
    void searchQueryChanged();
    void pendingDeletionChanged();

protected:
    // The stored copy a save compares the pin with. Virtual so a test can make only this read fail.
    virtual Expected<std::optional<Prompt>, DatabaseError> fetchStoredCopy(const QUuid &id) const;

private:
    using Write = std::function<Expected<void, RepositoryFailure>(const Prompt &)>;

    // The save step both saves and the moves share: compare the pin, write, put the stored row
    // back into the lists (reload them after a failed write), notify.
    // `changesOthers`: the write also changes other prompts, so the lists are read again.
    Expected<void, RepositoryFailure> savePromptCore(const Prompt &prompt, const Write &write,
                                                     bool changesOthers = false);
    // The stored prompt for an action of the list: none when it is missing or its read failed
    // (logged).
    std::optional<Prompt> storedPrompt(const QUuid &id, const char *operation) const;
    // refreshPrompt with the row a save wrote, when it has it, instead of reading it again.
    void refreshPromptFrom(const QUuid &id, std::optional<Prompt> written);
    // The part of a save after its write; `changesOthers` as for savePromptCore.
    void finishWrite(const Prompt &prompt, const Expected<void, RepositoryFailure> &written,
                     std::optional<bool> pinBefore, std::optional<Prompt> stored, bool changesOthers);
    void readSelectedPrompt();
    QList<Prompt> searched(const QList<Prompt> &section) const;
    // The shown list after a change of the section's prompts: the search applied (see
    // applySearchInBackground), any search still running for older lists dropped.
    void showSection();
    // The ids of the latest search's hits, read on the pool, as shown list.
    void applyHits(const Expected<QList<QUuid>, DatabaseError> &hits);
    void setPrompts(const QList<Prompt> &prompts);
    void setAllPrompts(const QList<Prompt> &prompts);
    void setPinnedPrompts(const QList<Prompt> &prompts);
    void clearLists();
    using SelectedRead = Expected<std::optional<Prompt>, DatabaseError>;
    struct BackgroundRead;
    // The rest of loadPrompts once the listing is read; the selected prompt is read here unless
    // `selected` brings it.
    void applyListing(Expected<QList<Prompt>, DatabaseError> listing,
                      std::optional<SelectedRead> selected = std::nullopt);
    void takeSelectedPrompt(SelectedRead stored);
    void postChange(const QUuid &promptID, bool othersChanged = false);

    PromptRepository m_promptRepo;
    AIProfileRepository m_profileRepo;
    SearchService m_searchService;
    AppState &m_appState;
    NotificationHub &m_hub;
    PromptSaveWriter &m_saveWriter;

    QList<Prompt> m_prompts;
    // The section's prompts before the search, and the section they were built for.
    QList<Prompt> m_sectionPrompts;
    std::optional<SidebarSection> m_listedSection;
    std::optional<Prompt> m_selectedPrompt;
    QList<Prompt> m_allPrompts;
    QList<Prompt> m_pinnedPrompts;
    std::optional<QUuid> m_selectedID;
    QString m_searchQuery;
    std::optional<DestructiveConfirmation> m_pendingDeletion;
    QThreadPool *m_readPool = nullptr;
    // Counts the changes of every prompt's list: a background read finding another count at its
    // end is stale.
    quint64 m_listChanges = 0;
    // Only the latest background read may list: an earlier one holds older rows.
    quint64 m_latestBackgroundLoad = 0;
    // Only the latest search may show its hits: an earlier one answers an older text or list.
    quint64 m_latestSearch = 0;
    // Counts the changes of the section's prompts; what the shown list was last built from.
    quint64 m_sectionChanges = 0;
    quint64 m_shownFromSection = 0;
    // The prompt whose change this model is telling: the lists already hold its row, so a refresh
    // the notice asks for reads nothing.
    std::optional<QUuid> m_tellingChangeOf;
    std::optional<QUuid> m_changedInPlace;
};
