#include "Views/PromptEditor/PromptEditorController.h"

#include "Models/PromptChainCode.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "Views/LibraryModels/PromptsViewModel.h"

#include <QCoreApplication>
#include <QMutex>

namespace {

QString normalizedCode(const Prompt &prompt)
{
    return PromptChainCode::normalized(prompt.chainCode);
}

bool isPromptMissing(const RepositoryFailure &failure)
{
    const PlatformError *error = failure.platformError();
    return error && *error == PromptRepository::notFoundError();
}

// Copies into `edited` every field it still shares with `before` from `stored`.
template <class... Fields>
void takeUnchangedFields(Prompt &edited, const Prompt &before, const Prompt &stored, Fields... fields)
{
    ((edited.*fields == before.*fields ? void(edited.*fields = stored.*fields) : void()), ...);
}

void logLeftPromptFailure(const Expected<void, RepositoryFailure> &result)
{
    if (!result && !isPromptMissing(result.error()))
        AppLog::error(AppLog::storage(),
                      "Prompt editor: storing an edit the editor no longer shows failed: %1",
                      result.error().description());
}

// Stores the edit of a prompt the editor has left (see leftPromptWrite), on this thread. Goes
// through the prompts model while it lives (lists and notifications), else straight to storage.
void storeLeftPrompt(const QPointer<PromptsViewModel> &model, const PromptRepository &repository,
                     const Prompt &edited, const Prompt &stored)
{
    const auto write = PromptSaveRules::leftPromptWrite(repository, edited, stored);
    if (!write)
        return;
    const Prompt &toSave = write->prompt;
    Expected<void, RepositoryFailure> result =
        model ? (write->preserveCode ? model->savePreservingCode(toSave) : model->save(toSave))
              : (write->preserveCode ? repository.updatePromptPreservingCode(toSave)
                                     : repository.updatePrompt(toSave));
    logLeftPromptFailure(result);
}

} // namespace

// The text a save took from the editor, written out by the writer's thread, or by the GUI thread
// when it needs the value first. Neither waits for the other: while the other is writing, each
// writes its own (the snapshot may be written more than once), and the first result is kept.
class PromptEditorController::PendingText {
public:
    explicit PendingText(std::function<QString()> write) : m_write(std::move(write)) {}

    const QString &value()
    {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_value)
                return *m_value;
        }
        QString written = m_write();
        const QMutexLocker lock(&m_mutex);
        if (!m_value)
            m_value = std::move(written);
        return *m_value;
    }

private:
    const std::function<QString()> m_write;
    QMutex m_mutex;
    std::optional<QString> m_value; // set once, never changed
};

struct PromptEditorController::SaveJob {
    quint64 load = 0; // the load of the prompt it was made from
    PromptSave save;
    // The text `save` writes out, as the working copy holds it until then.
    std::shared_ptr<PendingText> text;
    // Written even when it equals the copy last stored (a save storeThen asked for).
    bool force = false;
};

// A save handed to the writer, until its outcome is taken.
struct PromptEditorController::SaveTicket {
    quint64 number = 0;
    quint64 load = 0;
    PromptSave::Kind kind = PromptSave::Kind::autosave;
    std::shared_ptr<PendingText> text;
};

// What waits for a save handed over to land: `save` is its number.
struct PromptEditorController::StoreWaiter {
    quint64 save = 0;
    StoreOutcome then;
};

namespace {

// The prompts model's part of a save whose editor is gone.
void takeIntoModel(PromptsViewModel *model, const Prompt &prompt,
                   const Expected<void, RepositoryFailure> &result, std::optional<bool> pinBefore,
                   std::optional<Prompt> storedRow)
{
    if (model)
        model->takeWrittenSave(prompt, result, pinBefore, std::move(storedRow));
}

} // namespace

PromptEditorController::PromptEditorController(PromptsViewModel &prompts, PromptRepository promptRepository,
                                               AIProfileRepository profileRepository,
                                               RunHistoryViewModelInterface &runs, AppState &appState,
                                               const Motion &motion, const MonotonicClock &clock,
                                               QObject *parent)
    : PromptWorkingCopy(parent), m_promptsModel(prompts), m_promptsGuard(&prompts),
      m_promptRepository(std::move(promptRepository)), m_profileRepository(std::move(profileRepository)),
      m_runState(&runs, &appState),
      m_autosave(
          clock, this, &motion, [this] { persistIfNeeded(); },
          [this](bool visible, bool animated) { Q_EMIT savedNoticeChanged(visible, animated); })
{
    connect(&m_runState, &PromptRunState::runningChanged, this, [this] { updateCanRun(m_couldRun); });
    // The event loop ends after this signal: queued saves would never run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { leavePrompt(true); });
}

PromptEditorController::~PromptEditorController()
{
    // The widgets listening are already being torn down.
    blockSignals(true);
    // Torn down inside its own write (the reload hid the prompt): that write carried the edit.
    if (!m_writingNow)
        leavePrompt(false);
}

// ---- The working copy -------------------------------------------------------------------------

const Prompt &PromptEditorController::edited() const
{
    takeEditorText();
    return m_edited;
}

void PromptEditorController::takeEditorText() const
{
    if (m_editorText.read) {
        const auto read = std::exchange(m_editorText, {}).read;
        m_edited.promptText = read();
        m_pendingText.reset();
    } else if (m_pendingText) {
        const std::shared_ptr<PendingText> pending = std::exchange(m_pendingText, nullptr);
        m_edited.promptText = pending->value();
    }
}

std::shared_ptr<PromptEditorController::PendingText> PromptEditorController::takeTextSnapshot()
{
    if (m_editorText.read) {
        const EditorText text = std::exchange(m_editorText, {});
        std::function<QString()> write;
        if (text.snapshot)
            write = text.snapshot();
        else
            write = [written = text.read()] { return written; };
        m_pendingText = std::make_shared<PendingText>(std::move(write));
    }
    return m_pendingText;
}

void PromptEditorController::editPromptText(EditorText text)
{
    // While the prompt's text is loading, its editor holds none of it.
    if (!m_hasPrompt || m_loadingText)
        return;
    m_editorText = std::move(text);
    scheduleSave();
}

bool PromptEditorController::holdsEditorText() const
{
    // A text still loading is the save's, not the editor's.
    return !m_loadingText && holdsUntakenText();
}

void PromptEditorController::edit(const std::function<void(Prompt &)> &change)
{
    applyChange(change, true);
}

void PromptEditorController::editAndSave(const std::function<void(Prompt &)> &change)
{
    applyChange(change, false);
    if (!m_hasPrompt || m_promptGone)
        return;
    // Handed to the writer with the text's snapshot, as an autosave, without its debounce: a pin
    // right after typing writes nothing out here.
    m_autosave.cancel();
    performSave();
}

void PromptEditorController::applyChange(const std::function<void(Prompt &)> &change,
                                         bool scheduleWhenOtherField)
{
    if (!m_hasPrompt)
        return;
    // The text its editor still holds stays there: a field beside it changes without writing the
    // text out. A change that sets the text replaces what the editor held.
    const Prompt before = m_edited;
    change(m_edited);
    m_edited.id = before.id; // every save keeps the id
    if (m_edited.promptText != before.promptText) {
        m_editorText = {};
        m_pendingText.reset();
    }
    if (m_edited == before)
        return;
    Q_EMIT editedChanged();
    const bool titleChanged = m_edited.name != before.name;
    const bool codeChanged = m_edited.chainCode != before.chainCode;
    if (codeChanged)
        handleCodeChange();
    if (titleChanged)
        handleTitleChange();
    if (!titleChanged && !codeChanged && scheduleWhenOtherField)
        scheduleSave();
}

void PromptEditorController::setTitle(const QString &title)
{
    edit([&](Prompt &p) { p.name = title; });
}

void PromptEditorController::setCode(const QString &code)
{
    edit([&](Prompt &p) { p.chainCode = code; });
}

void PromptEditorController::handleTitleChange()
{
    if (!m_isHydratingPrompt.isRaised() && !m_edited.isCodeLocked) {
        if (const auto code = m_codeFollowsTitle.followTitle(this, m_edited.name, m_edited.chainCode)) {
            m_edited.chainCode = *code;
            Q_EMIT editedChanged();
            handleCodeChange();
        }
        validateChainCode();
    }
    scheduleSave();
}

void PromptEditorController::handleCodeChange()
{
    const QString lower = m_edited.chainCode.toLower();
    if (lower != m_edited.chainCode) {
        m_edited.chainCode = lower;
        Q_EMIT editedChanged();
        handleCodeChange();
        return;
    }
    const QString norm = normalizedCode(m_edited);
    if (!m_isHydratingPrompt.isRaised() && !m_edited.isCodeLocked &&
        m_codeFollowsTitle.locksCode(norm, m_edited.name, normalizedCode(m_lastPersisted))) {
        m_edited.isCodeLocked = true;
        Q_EMIT editedChanged();
    }
    validateChainCode();
    scheduleSave();
}

// ---- Loading ----------------------------------------------------------------------------------

void PromptEditorController::showPrompt(const Prompt &prompt)
{
    if (m_hasPrompt && prompt.id == m_edited.id) {
        if (savingShownPrompt())
            m_deferredHandOver = prompt;
        else
            mergeOutsideChange(prompt);
        return;
    }
    hydrateEditor(prompt);
    loadEditorLists();
}

void PromptEditorController::hydrateEditor(const Prompt &prompt)
{
    leavePrompt(false);
    m_editorText = {};
    m_pendingText.reset();
    ++m_loads;
    m_hasPrompt = true;
    m_promptGone = false;
    m_deferredHandOver.reset();
    m_isHydratingPrompt.raise(this);
    m_lastPersisted = prompt;
    // A save of the prompt still on its way (the edit of the prompt just left, above all) holds a
    // newer copy than the list's: the editor shows that one. The copy stored stays the list's, so
    // that the save's landing merges as an outside change and a failed save is stored again. Its
    // text, bound to that save, may still be written out: until then the text editor holds none
    // of it (what it shows is the prompt left), and says that it is loading.
    PromptSaveWriter::LatestCopy latest = m_promptsModel.saveWriter().latestCopy(
        prompt, this, [this, load = m_loads] { takeLoadedText(load); });
    m_edited = std::move(latest.prompt);
    m_loadingText = bool(latest.text);
    if (latest.text)
        m_pendingText = std::make_shared<PendingText>(std::move(latest.text));
    Q_EMIT editedChanged();
    validateChainCode();
    m_runState.clearForPrompt();
    m_autosave.cancel();
}

void PromptEditorController::takeLoadedText(quint64 load)
{
    if (load != m_loads || !m_loadingText)
        return;
    m_loadingText = false;
    // Written out already: taking it costs a copy. An edit meanwhile (an outside change merged)
    // may have replaced it.
    takeEditorText();
    Q_EMIT editedChanged();
}

void PromptEditorController::loadEditorLists()
{
    auto profiles = m_profileRepository.fetchAllAIProfiles();
    if (!profiles)
        AppLog::error(AppLog::storage(), "Prompt editor: reading the AI profiles failed: %1",
                      profiles.error().description());
    m_profiles = profiles ? *profiles : QList<AIProfile>();
    Q_EMIT promptLoaded();
}

void PromptEditorController::leavePrompt(bool now)
{
    // What waits is carried by the working copy, stored below; a code change answered is dropped,
    // as a code change that other prompts name is when nobody is left to ask. A run waiting for the
    // store goes on from the save below (it stores the copy the run was asked for), unless the
    // application quits.
    m_saveQueued = SaveQueued::none;
    m_deferredCodeChange.reset();
    if (now || !QCoreApplication::instance()) {
        m_storeWaiters.clear();
        // The one wait for the writer: the event loop will not run again.
        const QPointer<PromptEditorController> self(this);
        waitForSaves();
        if (!self)
            return;
        takeEditorText();
        if (!m_hasPrompt || m_promptGone || m_edited == m_lastPersisted) {
            closeCodeChange();
            return;
        }
        m_autosave.cancel();
        closeCodeChange();
        storeLeftPrompt(m_promptsGuard, m_promptRepository, m_edited, m_lastPersisted);
        m_lastPersisted = m_edited;
        return;
    }
    // A save on its way may store an older copy than the one the editor last stored: the edit is
    // then stored whatever it is.
    const bool saveOnItsWay = m_saveInFlight && m_saveInFlight->load == m_loads;
    if (!m_hasPrompt || m_promptGone ||
        (!saveOnItsWay && !holdsUntakenText() && m_edited == m_lastPersisted)) {
        closeCodeChange();
        return;
    }
    m_autosave.cancel();
    closeCodeChange();
    // On the worker, after the saves before it; never inside the caller either, as a hand-over
    // may come from the prompts model's own reload.
    SaveJob job;
    job.load = m_loads;
    job.text = takeTextSnapshot();
    job.save.kind = PromptSave::Kind::leftPrompt;
    job.save.prompt = m_edited;
    job.save.stored = m_lastPersisted;
    job.save.evenWhenEqual = saveOnItsWay;
    startSave(std::move(job));
}

void PromptEditorController::mergeOutsideChange(const Prompt &stored)
{
    if (m_promptGone || stored == m_lastPersisted)
        return;
    // The text the editor holds is the user's change unless the stored text changed too: only
    // then is it needed here (writing it out takes time on a long text).
    if (stored.promptText != m_lastPersisted.promptText)
        takeEditorText();
    const Prompt before = m_edited;
    takeUnchangedFields(
        m_edited, m_lastPersisted, stored, &Prompt::projectID, &Prompt::name, &Prompt::chainCode,
        &Prompt::isCodeLocked, &Prompt::description, &Prompt::promptText, &Prompt::outputFilePath,
        &Prompt::outputFileConflictPolicy, &Prompt::artifactFolderPath, &Prompt::iconEmoji,
        &Prompt::colorToken, &Prompt::isPinned, &Prompt::aiProfileMode, &Prompt::defaultAIProfileID,
        &Prompt::requiresInput, &Prompt::runOncePerFile, &Prompt::createdAt, &Prompt::updatedAt);
    m_lastPersisted = stored;
    if (m_edited == before)
        return;
    Q_EMIT editedChanged();
    if (m_edited.chainCode != before.chainCode)
        validateChainCode();
}

// ---- Autosave ---------------------------------------------------------------------------------

void PromptEditorController::persistIfNeeded()
{
    if (m_isHydratingPrompt.isRaised() || !m_hasPrompt || m_promptGone)
        return;
    // A text not taken yet may have changed; a save on its way may store a copy other than the
    // last one stored: the save decides on the worker, once it has the text.
    if (!holdsUntakenText() && !savingShownPrompt() && m_edited == m_lastPersisted)
        return;
    const bool valid = validateChainCode();
    const bool changed = lockedCodeChanged();
    if (valid && changed) {
        if (auto confirmation = makeCodeChangeConfirmation()) {
            m_pendingCodeChange = confirmation;
            Q_EMIT pendingCodeChangeChanged();
            return;
        }
    }
    performSave();
}

bool PromptEditorController::lockedCodeChanged() const
{
    return PromptSaveRules::isLockedCodeChange(m_edited, m_lastPersisted);
}

std::optional<CodeChangeConfirmation> PromptEditorController::makeCodeChangeConfirmation() const
{
    const QString oldCode = normalizedCode(m_lastPersisted);
    const QString newCode = normalizedCode(m_edited);
    if (oldCode == newCode)
        return std::nullopt;
    auto count = m_promptRepository.countPromptsReferencingCode(oldCode, m_edited.id);
    if (!count) {
        AppLog::error(AppLog::storage(), "Prompt editor: counting the references of a code failed: %1",
                      count.error().description());
        return std::nullopt;
    }
    if (*count <= 0)
        return std::nullopt;
    return CodeChangeConfirmation{UuidText::generate(), oldCode, newCode, *count};
}

PromptEditorController::SaveJob PromptEditorController::makeSaveJob()
{
    SaveJob job;
    job.load = m_loads;
    if (validateChainCode()) {
        const QString norm = normalizedCode(m_edited);
        if (norm != m_edited.chainCode) {
            m_edited.chainCode = norm;
            Q_EMIT editedChanged();
            handleCodeChange();
        }
        job.save.prompt = m_edited;
        job.save.persisted = m_edited;
    } else {
        job.save.prompt = m_edited;
        job.save.persisted = m_edited;
        job.save.persisted.chainCode = m_lastPersisted.chainCode;
        job.save.persisted.isCodeLocked = m_lastPersisted.isCodeLocked;
        job.save.preserveCode = true;
    }
    // Last: the handlers of editedChanged above may have taken the text already.
    job.text = takeTextSnapshot();
    return job;
}

void PromptEditorController::storeThen(StoreOutcome then)
{
    if (!m_hasPrompt || m_promptGone) {
        then(m_saveError);
        return;
    }
    if (!m_saveInFlight && !m_saving && !holdsUntakenText() && m_edited == m_lastPersisted && !m_saveError) {
        then(std::nullopt);
        return;
    }
    m_autosave.cancel();
    // Handed over now, behind any save on its way, with the text as shown now: text typed while
    // it is written is not part of it.
    SaveJob job = makeSaveJob();
    job.force = true;
    startSave(std::move(job));
    m_storeWaiters.push_back(StoreWaiter{m_saveInFlight->number, std::move(then)});
}

void PromptEditorController::answerStoreWaiters(quint64 landed, const std::optional<QString> &failure)
{
    std::vector<StoreOutcome> answered;
    for (auto it = m_storeWaiters.begin(); it != m_storeWaiters.end();) {
        if (it->save <= landed) {
            answered.push_back(std::move(it->then));
            it = m_storeWaiters.erase(it);
        } else {
            ++it;
        }
    }
    // Each may start a run, show a dialog or tear the editor down.
    const QPointer<PromptEditorController> self(this);
    for (const StoreOutcome &then : answered) {
        if (!self)
            return;
        then(failure);
    }
}

void PromptEditorController::performSave()
{
    if (!m_hasPrompt || m_promptGone)
        return;
    if (m_saveInFlight) {
        // One save waits at most, made when it starts: from the latest copy, merged with any
        // outside change the save before it brought.
        if (m_saveQueued == SaveQueued::none)
            m_saveQueued = SaveQueued::autosave;
        return;
    }
    startSave(makeSaveJob());
}

bool PromptEditorController::savingShownPrompt() const
{
    return m_saving || (m_saveInFlight && m_saveInFlight->load == m_loads);
}

void PromptEditorController::startSave(SaveJob job)
{
    // Compared when it starts, not when it was made: a save that waited compares with what the
    // one before it stored.
    if (job.save.kind == PromptSave::Kind::autosave && job.load == m_loads && !job.force)
        job.save.stored = m_lastPersisted;
    if (job.text)
        job.save.text = [text = job.text] { return text->value(); };
    auto ticket =
        std::make_shared<SaveTicket>(SaveTicket{++m_savesStarted, job.load, job.save.kind, job.text});
    m_saveInFlight = ticket;
    m_promptsModel.saveWriter().write(std::move(job.save),
                                      [ticket, self = QPointer<PromptEditorController>(this),
                                       model = m_promptsGuard](PromptSaveOutcome &outcome) {
                                          if (self) {
                                              self->completeSave(*ticket, outcome);
                                          } else if (outcome.written) {
                                              takeIntoModel(model, outcome.writtenPrompt, outcome.result,
                                                            outcome.pinBefore, std::move(outcome.storedRow));
                                              logLeftPromptFailure(outcome.result);
                                          }
                                      });
}

void PromptEditorController::completeSave(const SaveTicket &ticket, PromptSaveOutcome &outcome)
{
    if (m_saveInFlight.get() == &ticket)
        m_saveInFlight.reset();
    const bool shown = ticket.load == m_loads && m_hasPrompt;
    const bool autosave = ticket.kind == PromptSave::Kind::autosave;
    // The text written out is the working copy's while the user typed nothing since.
    if (shown && ticket.text && m_pendingText == ticket.text) {
        m_edited.promptText = ticket.text->value();
        m_pendingText.reset();
    }
    const QPointer<PromptEditorController> self(this);
    if (outcome.written) {
        // Stored before the model's bookkeeping: a teardown inside it stores only what is newer.
        if (shown && autosave && outcome.result)
            m_lastPersisted = outcome.persisted;
        if (m_promptsGuard) {
            // The model's reload may hand the prompt over again, or tear the editor down.
            m_saving = shown;
            m_promptsGuard->takeWrittenSave(outcome.writtenPrompt, outcome.result, outcome.pinBefore,
                                            std::move(outcome.storedRow));
            if (!self)
                return;
            m_saving = false;
        }
        if (shown && autosave)
            finishSave(outcome.result, outcome.persisted);
        else
            logLeftPromptFailure(outcome.result);
    } else if (shown) {
        if (auto handOver = std::exchange(m_deferredHandOver, std::nullopt))
            mergeOutsideChange(*handOver);
    }
    if (!self)
        return;
    // Before any later save starts: a read of the library in there finds this save's copy.
    std::optional<QString> failure;
    if (outcome.written && !outcome.result)
        failure = outcome.result.error().description();
    answerStoreWaiters(ticket.number, failure);
    if (!self || m_saveInFlight)
        return;
    // What waited for this save: a code change answered, or an autosave.
    if (auto change = std::exchange(m_deferredCodeChange, std::nullopt)) {
        m_saveQueued = SaveQueued::none;
        applyCodeChange(change->confirmation, change->updateReferences);
        return;
    }
    switch (std::exchange(m_saveQueued, SaveQueued::none)) {
    case SaveQueued::autosave:
        performSave();
        break;
    case SaveQueued::none:
        break;
    }
}

void PromptEditorController::waitForSaves()
{
    m_saveQueued = SaveQueued::none;
    m_deferredCodeChange.reset();
    const QPointer<PromptEditorController> self(this);
    while (self && m_saveInFlight)
        m_promptsModel.saveWriter().flush();
}

void PromptEditorController::finishSave(const Expected<void, RepositoryFailure> &result,
                                        const Prompt &persisted)
{
    if (!result && isPromptMissing(result.error())) {
        // Deleted meanwhile: the list has dropped it; nothing of it is written again.
        m_promptGone = true;
        m_autosave.cancel();
        m_deferredHandOver.reset();
        return;
    }
    if (!result) {
        setSaveError(result.error().description());
    } else {
        m_lastPersisted = persisted;
        setSaveError(std::nullopt);
        m_autosave.showSavedNotice();
    }
    if (auto handOver = std::exchange(m_deferredHandOver, std::nullopt))
        mergeOutsideChange(*handOver);
}

bool PromptEditorController::validateChainCode()
{
    // Runs at each save and code change on the GUI thread: the prompts model's every-prompt list
    // answers, and the library is read only for a code the list shows taken.
    const std::optional<QString> message = PromptSaveRules::codeMessage(
        m_edited, m_promptsGuard ? m_promptsGuard->allPrompts() : QList<Prompt>(), m_promptRepository);
    setChainCodeError(message);
    return !message;
}

void PromptEditorController::applyCodeChange(const CodeChangeConfirmation &confirmation,
                                             bool updateReferences)
{
    // This write is made here and now, after the saves before it: with one on its way, once it
    // has landed (completeSave).
    if (m_saveInFlight) {
        m_deferredCodeChange = DeferredCodeChange{confirmation, updateReferences};
        return;
    }
    const QPointer<PromptEditorController> self(this);
    if (!validateChainCode()) {
        closeCodeChange();
        return;
    }
    takeEditorText();
    const Prompt before = m_edited;
    m_edited.chainCode = confirmation.newCode;
    m_edited.isCodeLocked = true;
    if (m_edited != before)
        Q_EMIT editedChanged();

    const Prompt toSave = m_edited;
    m_saving = true;
    m_writingNow = true;
    const auto result =
        updateReferences
            ? m_promptsModel.saveRewritingReferences(toSave, confirmation.oldCode, confirmation.newCode)
            : m_promptsModel.save(toSave);
    if (!self)
        return;
    m_saving = false;
    m_writingNow = false;
    closeCodeChange();
    finishSave(result, toSave);
    if (m_edited.chainCode != before.chainCode)
        handleCodeChange();
}

void PromptEditorController::cancelCodeChange()
{
    const Prompt before = m_edited;
    m_edited.chainCode = m_lastPersisted.chainCode;
    m_edited.isCodeLocked = m_lastPersisted.isCodeLocked;
    closeCodeChange();
    validateChainCode();
    if (m_edited == before)
        return;
    Q_EMIT editedChanged();
    if (m_edited.chainCode != before.chainCode)
        handleCodeChange();
    else
        scheduleSave();
}

void PromptEditorController::closeCodeChange()
{
    if (!m_pendingCodeChange)
        return;
    m_pendingCodeChange.reset();
    Q_EMIT pendingCodeChangeChanged();
}

// ---- The header -------------------------------------------------------------------------------

void PromptEditorController::togglePin()
{
    editAndSave([](Prompt &p) { p.isPinned = !p.isPinned; });
}

void PromptEditorController::requestDelete()
{
    if (m_hasPrompt)
        m_promptsModel.requestDelete(edited());
}

QString PromptEditorController::chainedRunToken() const
{
    return QStringLiteral("{{PROMPT:") + normalizedCode(m_edited) + QStringLiteral("}}");
}

void PromptEditorController::requestRun()
{
    if (m_hasPrompt && canRun())
        Q_EMIT runRequested();
}

// ---- State ------------------------------------------------------------------------------------

void PromptEditorController::updateCanRun(bool before)
{
    m_couldRun = canRun();
    if (m_couldRun != before)
        Q_EMIT canRunChanged(m_couldRun);
}

void PromptEditorController::setChainCodeError(const std::optional<QString> &error)
{
    if (error == m_chainCodeError)
        return;
    const bool before = canRun();
    m_chainCodeError = error;
    Q_EMIT chainCodeErrorChanged();
    updateCanRun(before);
}

void PromptEditorController::setSaveError(const std::optional<QString> &error)
{
    if (error == m_saveError)
        return;
    m_saveError = error;
    Q_EMIT saveErrorChanged();
}
