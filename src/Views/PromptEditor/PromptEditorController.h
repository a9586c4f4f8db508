#pragma once

#include "Models/AIProfile.h"
#include "Models/Prompt.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/PromptRepository.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Editing/CodeFollowsTitle.h"
#include "Views/Editing/EditorAutosave.h"
#include "Views/Editing/UntilNextTurn.h"
#include "Views/PromptEditor/PromptRunState.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class AppState;
class Motion;
struct PromptSaveOutcome;
class PromptsViewModel;
class RunHistoryViewModelInterface;

// A code change that waits for the user's decision about the other prompts naming the old code.
struct CodeChangeConfirmation {
    QUuid id;
    QString oldCode;           // the stored code, normalised
    QString newCode;           // the working code, normalised
    qint64 referenceCount = 0; // other prompts naming oldCode; at least 1

    bool operator==(const CodeChangeConfirmation &) const = default;
};

// The prompt editor without its widgets: the working copy of the prompt on screen, the copy last
// stored, the autosave (a 0.4 s debounce, the "Saved" badge for 1.2 s per save), the prompt-code
// rules (the code follows the title until the user types one of their own, is lower-cased at once,
// checked for validity and uniqueness, and a fixed code that other prompts name asks before it
// changes) and the header's actions. On the GUI thread.
//
// Edits from widgets come in through edit(); the controller's own writes run the same title and
// code observers after a real change of value, never for the value hydration loads. An edit is
// never lost: leaving a prompt (another prompt, the editor torn down, quit) stores what is
// pending; a failed save is shown, not reported as saved; a prompt deleted meanwhile is not
// written again.
//
// A save takes a snapshot of the working copy (the editor's text as a snapshot its editor writes
// out later) and hands it to the application's PromptSaveWriter, which writes the text out and
// stores it on its own thread, in the order the saves of every editor were made; the outcome comes
// back queued, and the prompts model takes it first. While one save of the editor is on its way,
// what comes next waits for its outcome: an autosave (made from the latest copy then; a pin or a
// folder chosen is one, without the debounce) or a confirmed code change. The save a run asks for
// (storeThen) and the one of a prompt left are handed over at once, behind it. What reads the
// library after the editor's saves (a run, a hand-over of the prompt shown) goes on from the
// outcome of the save it waits for, never before. Only quitting waits for the writer, and then
// stores at once.
class PromptEditorController : public PromptWorkingCopy {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds saveDebounce = EditorAutosave::saveDelay;
    static constexpr std::chrono::milliseconds savedNoticeDuration = EditorAutosave::savedNoticeDuration;

    // `runs` and `appState` serve the run state's ways to other sections, `motion` the badge's
    // animation; the autosave and the badge run on `clock`. All must outlive the controller.
    PromptEditorController(PromptsViewModel &prompts, PromptRepository promptRepository,
                           AIProfileRepository profileRepository, RunHistoryViewModelInterface &runs,
                           AppState &appState, const Motion &motion, const MonotonicClock &clock,
                           QObject *parent = nullptr);
    // Stores a pending edit in a queued call (the save never runs inside the destructor).
    ~PromptEditorController() override;

    // The working copy.
    const Prompt &edited() const override;
    QUuid editedID() const override { return m_edited.id; }
    const Prompt &editedFields() const override { return m_edited; }
    const QList<AIProfile> &profiles() const override { return m_profiles; }
    void edit(const std::function<void(Prompt &)> &change) override;
    void editAndSave(const std::function<void(Prompt &)> &change) override;
    void editPromptText(EditorText text) override;
    bool holdsEditorText() const override;
    bool isLoadingText() const override { return m_loadingText; }

    // The host's hand-over of its selected prompt: the first one and one with another id are
    // loaded (hydrateEditor, then loadEditorLists); the same id with other stored values is an
    // outside change, merged into the fields the user has not changed.
    void showPrompt(const Prompt &prompt);
    bool hasPrompt() const { return m_hasPrompt; }

    // Loads a prompt into the working copy; a pending edit of the prompt left is stored first. The
    // copy is the prompt's latest, as the save writer answers it: with a save of the prompt on its
    // way, that save's, whose text may come in a later turn (isLoadingText).
    void hydrateEditor(const Prompt &prompt);
    // Reads the AI profiles, then lets the sections reload their lists (promptLoaded).
    void loadEditorLists();

    // Autosave.
    void scheduleSave() { m_autosave.schedule(); }
    bool isSaveScheduled() const { return m_autosave.isScheduled(); }
    void persistIfNeeded();
    // Hands a save of the working copy to the writer (see the class comment).
    void performSave();
    // What a save asked for with storeThen came to: its failure's description, none once stored.
    using StoreOutcome = std::function<void(const std::optional<QString> &failure)>;
    // Hands the working copy as it stands now to the writer, behind the saves on their way, and
    // calls `then` once that save has landed (before any later save of the editor starts), so that
    // a read of the library in `then` finds exactly this copy; at once when the library already
    // holds it. Never called when the editor goes or the application quits first. Other edits that
    // store at once (a pin, a folder chosen) go through editAndSave.
    void storeThen(StoreOutcome then);
    // A save of this editor is being written (another may wait for it).
    bool isSaving() const { return m_saveInFlight != nullptr; }
    bool validateChainCode();
    bool lockedCodeChanged() const;
    std::optional<CodeChangeConfirmation> makeCodeChangeConfirmation() const;
    // Stores the code change; with a save on its way, once that one has landed.
    void applyCodeChange(const CodeChangeConfirmation &confirmation, bool updateReferences);
    void cancelCodeChange();
    void setSavedNotice(bool visible) { m_autosave.setNoticeVisible(visible); }

    // The header.
    void setTitle(const QString &title);
    void setCode(const QString &code);
    void togglePin();
    // Asks the prompts model for the delete confirmation of the working copy.
    void requestDelete();
    // "{{PROMPT:" + the normalised working code + "}}".
    QString chainedRunToken() const;
    // No run of this editor is watched and the last code check passed.
    bool canRun() const { return !m_runState.isRunning() && !m_chainCodeError; }
    // The Run button and its shortcut: signals runRequested while a run may start.
    void requestRun();

    // State.
    const Prompt &lastPersistedPrompt() const { return m_lastPersisted; }
    bool isHydratingPrompt() const { return m_isHydratingPrompt.isRaised(); }
    bool isUpdatingCodeFromTitle() const { return m_codeFollowsTitle.isUpdatingFromTitle(); }
    const std::optional<QString> &chainCodeError() const { return m_chainCodeError; }
    const std::optional<CodeChangeConfirmation> &pendingCodeChange() const { return m_pendingCodeChange; }
    bool showNotice() const { return m_autosave.showNotice(); }
    // The last save's failure, shown under the header until a save succeeds.
    const std::optional<QString> &saveError() const { return m_saveError; }

    // The run state the run action and the output cards share.
    PromptRunState &runState() { return m_runState; }
    const PromptRunState &runState() const { return m_runState; }

Q_SIGNALS:
    void chainCodeErrorChanged();
    void pendingCodeChangeChanged();
    // `animated` is false while reduce motion is on.
    void savedNoticeChanged(bool visible, bool animated);
    void saveErrorChanged();
    void canRunChanged(bool canRun);
    void runRequested();

private:
    class PendingText;
    struct SaveJob;
    struct SaveTicket;
    struct StoreWaiter;

    // Takes the text its editor still holds into the working copy: every read of the working copy
    // and every step that compares or stores it comes here first.
    void takeEditorText() const;
    // The text of the working copy as a snapshot to be written out later, when it is not taken
    // yet (null when m_edited holds it).
    std::shared_ptr<PendingText> takeTextSnapshot();
    bool holdsUntakenText() const { return bool(m_editorText.read) || bool(m_pendingText); }
    // The text of the prompt loaded as `load` was written out by the writer: its editor shows it.
    void takeLoadedText(quint64 load);
    SaveJob makeSaveJob();
    void startSave(SaveJob job);
    // The GUI half of a save, when the writer delivers its outcome: the prompts model's
    // bookkeeping, the editor's, then what waited for it.
    void completeSave(const SaveTicket &ticket, PromptSaveOutcome &outcome);
    // At quit: waits for the writer and takes the outcomes of this editor's saves; what waited for
    // them is dropped (the caller stores the working copy itself).
    void waitForSaves();
    // Calls what waited for the saves up to number `landed`, with `failure`.
    void answerStoreWaiters(quint64 landed, const std::optional<QString> &failure);
    // A save of the prompt shown is on its way: hand-overs wait for it.
    bool savingShownPrompt() const;
    // Runs the title and code observers for what `change` changed, after it was applied.
    void applyChange(const std::function<void(Prompt &)> &change, bool scheduleWhenOtherField);
    void handleTitleChange();
    void handleCodeChange();
    // Takes the outcome of a save: bookkeeping, then any hand-over that arrived meanwhile.
    void finishSave(const Expected<void, RepositoryFailure> &result, const Prompt &persisted);
    void mergeOutsideChange(const Prompt &stored);
    // Stores what the prompt being left still holds, in a queued call; at quit, at once.
    void leavePrompt(bool now);
    void closeCodeChange();
    void setChainCodeError(const std::optional<QString> &error);
    void setSaveError(const std::optional<QString> &error);
    void updateCanRun(bool before);

    PromptsViewModel &m_promptsModel;
    QPointer<PromptsViewModel> m_promptsGuard;
    PromptRepository m_promptRepository;
    AIProfileRepository m_profileRepository;
    PromptRunState m_runState;

    bool m_hasPrompt = false;
    // Mutable for the text an editor hands over when the copy is read.
    mutable Prompt m_edited;
    mutable EditorText m_editorText;
    // A snapshot of the prompt's own text not yet written out into m_edited: taken from its editor
    // for a save, or, while m_loadingText, the text of the prompt's save on its way.
    mutable std::shared_ptr<PendingText> m_pendingText;
    // The prompt's text is not in its editor yet: it comes with the writer (takeLoadedText).
    bool m_loadingText = false;
    Prompt m_lastPersisted;
    QList<AIProfile> m_profiles;
    UntilNextTurn m_isHydratingPrompt;
    CodeFollowsTitle m_codeFollowsTitle;
    std::optional<QString> m_chainCodeError;
    std::optional<CodeChangeConfirmation> m_pendingCodeChange;
    std::optional<QString> m_saveError;
    EditorAutosave m_autosave;
    // A save is in the prompts model; a hand-over arriving meanwhile waits for its bookkeeping.
    bool m_saving = false;
    // The prompts model is writing for the editor on this thread.
    bool m_writingNow = false;
    // Counts the prompts loaded: a save's outcome belongs to the working copy only while it holds
    // the prompt the save was made from.
    quint64 m_loads = 0;
    std::shared_ptr<SaveTicket> m_saveInFlight;
    // Numbers the saves handed to the writer, from 1.
    quint64 m_savesStarted = 0;
    // What waits for the save on its way.
    enum class SaveQueued { none, autosave };
    SaveQueued m_saveQueued = SaveQueued::none;
    struct DeferredCodeChange {
        CodeChangeConfirmation confirmation;
        bool updateReferences = false;
    };
    std::optional<DeferredCodeChange> m_deferredCodeChange;
    std::optional<Prompt> m_deferredHandOver;
    std::vector<StoreWaiter> m_storeWaiters;
    // The last save found the prompt deleted: nothing more is stored until another is loaded.
    bool m_promptGone = false;

    // What canRun() last answered.
    bool m_couldRun = true;
};
