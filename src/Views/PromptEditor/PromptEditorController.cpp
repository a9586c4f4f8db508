#include "Views/PromptEditor/PromptEditorController.h"

#include "Models/PromptChainCode.h"
#include "Services/Shell/AppState.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/LibraryModels/PromptsViewModel.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <mutex>

namespace {

QString normalizedCode(const Prompt &prompt)
{
    return PromptChainCode::normalized(prompt.chainCode);
}

// The message the code of `prompt` earns: a broken rule, or another prompt holding it. A failed
// lookup counts the code as unique.
std::optional<QString> codeMessage(const Prompt &prompt, const PromptRepository &repository)
{
    if (auto message = PromptChainCode::validationMessage(prompt.chainCode))
        return message;
    const QString norm = normalizedCode(prompt);
    auto existing = repository.fetchPromptByCode(norm);
    if (!existing)
        AppLog::error(AppLog::storage(), "Prompt editor: looking up a prompt code failed: %1",
                      existing.error().description());
    else if (*existing && (*existing)->id != prompt.id)
        return QStringLiteral("A prompt with code @") + norm + QStringLiteral(" already exists.");
    return std::nullopt;
}

// A code the user had fixed, changed in the working copy.
bool isLockedCodeChange(const Prompt &edited, const Prompt &stored)
{
    return stored.isCodeLocked && normalizedCode(stored) != normalizedCode(edited);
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

// What storing the edit of a prompt the editor has left comes to: by the autosave's rules, except
// that a change of a fixed code that other prompts name keeps the stored code, as nobody is left to
// ask. None when nothing needs storing; `evenWhenEqual` when the copy last stored may not be the
// last one written.
struct LeftPromptWrite {
    Prompt prompt;
    bool preserveCode = false;
};

std::optional<LeftPromptWrite> leftPromptWrite(const PromptRepository &repository, const Prompt &edited,
                                               const Prompt &stored, bool evenWhenEqual = false)
{
    if (edited == stored && !evenWhenEqual)
        return std::nullopt;
    const bool valid = !codeMessage(edited, repository);
    bool preserveCode = !valid;
    if (valid && isLockedCodeChange(edited, stored)) {
        auto count = repository.countPromptsReferencingCode(normalizedCode(stored), edited.id);
        preserveCode = count && *count > 0;
    }
    Prompt toSave = edited;
    if (preserveCode) {
        Prompt persisted = edited;
        persisted.chainCode = stored.chainCode;
        persisted.isCodeLocked = stored.isCodeLocked;
        if (persisted == stored && !evenWhenEqual)
            return std::nullopt;
    } else {
        toSave.chainCode = normalizedCode(edited);
    }
    return LeftPromptWrite{toSave, preserveCode};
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
    const std::optional<LeftPromptWrite> write = leftPromptWrite(repository, edited, stored);
    if (!write)
        return;
    const Prompt &toSave = write->prompt;
    Expected<void, RepositoryFailure> result =
        model ? (write->preserveCode ? model->savePreservingCode(toSave) : model->save(toSave))
              : (write->preserveCode ? repository.updatePromptPreservingCode(toSave)
                                     : repository.updatePrompt(toSave));
    logLeftPromptFailure(result);
}

// The editors' saves, one at a time in the order they were made: a later save of a prompt never
// lands before an earlier one, whichever editor made them. Drained when the application is about to
// quit, while the library is still open: an editor closed shortly before may have left a write on
// its way.
QThreadPool &saveThread()
{
    static QThreadPool pool;
    static const bool prepared = [] {
        pool.setMaxThreadCount(1);
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { pool.waitForDone(); });
        return true;
    }();
    Q_UNUSED(prepared);
    return pool;
}

} // namespace

// The text a save took from the editor, written out once: by the worker, or by the GUI thread when
// it needs the value first.
class PromptEditorController::PendingText {
public:
    explicit PendingText(std::function<QString()> write) : m_write(std::move(write)) {}

    const QString &value()
    {
        std::call_once(m_once, [this] {
            m_value = m_write();
            m_write = nullptr;
        });
        return m_value;
    }

private:
    std::once_flag m_once;
    std::function<QString()> m_write;
    QString m_value;
};

struct PromptEditorController::SaveJob {
    enum class Kind { autosave, leftPrompt };
    Kind kind = Kind::autosave;
    quint64 load = 0; // the load of the prompt it was made from
    // The working copy when the save was made; its text comes from `text` when there is one.
    Prompt prompt;
    std::shared_ptr<PendingText> text;
    // Autosave: what counts as stored once written; preserveCode keeps the stored code and lock.
    Prompt persisted;
    bool preserveCode = false;
    // The copy last stored as the editor knew it: an autosave equal to it is not written; the edit
    // of a prompt left is compared with it as storeLeftPrompt does.
    std::optional<Prompt> stored;
    // The edit of a prompt left is stored even when it equals `stored`.
    bool evenWhenEqual = false;
};

struct PromptEditorController::SaveTicket {
    SaveJob job;
    // Filled in by the worker.
    bool written = false; // false: nothing needed storing
    Prompt writtenPrompt;
    Prompt persisted;
    Expected<void, RepositoryFailure> result;
    std::optional<bool> pinBefore;
    std::optional<Prompt> storedRow;
    // GUI thread only.
    bool handled = false;

    QMutex mutex;
    QWaitCondition finished;
    bool done = false;

    // On the worker: writes the text out, then stores the prompt.
    void run(const PromptRepository &repository)
    {
        Prompt prompt = job.prompt;
        persisted = job.persisted;
        if (job.text)
            prompt.promptText = persisted.promptText = job.text->value();
        bool preserveCode = job.preserveCode;
        if (job.kind == SaveJob::Kind::leftPrompt) {
            const std::optional<LeftPromptWrite> write =
                leftPromptWrite(repository, prompt, job.stored.value_or(Prompt()), job.evenWhenEqual);
            if (!write)
                return;
            prompt = write->prompt;
            preserveCode = write->preserveCode;
        } else if (job.stored && persisted == *job.stored) {
            return;
        }
        written = true;
        writtenPrompt = prompt;
        if (auto before = repository.fetchPrompt(prompt.id); before && *before)
            pinBefore = (*before)->isPinned;
        result =
            preserveCode ? repository.updatePromptPreservingCode(prompt) : repository.updatePrompt(prompt);
        if (!result)
            return;
        // The row the lists show, read here rather than on the GUI thread.
        if (auto after = repository.fetchPrompt(prompt.id); after && *after)
            storedRow = std::move(**after);
    }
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
                                               RunHistoryViewModelInterface *runs, AppState *appState,
                                               const Motion *motion, const MonotonicClock &clock,
                                               QObject *parent)
    : PromptWorkingCopy(parent), m_promptsModel(prompts), m_promptsGuard(&prompts),
      m_promptRepository(std::move(promptRepository)), m_profileRepository(std::move(profileRepository)),
      m_runs(runs), m_appState(appState),
      m_autosave(
          clock, this, motion, [this] { persistIfNeeded(); },
          [this](bool visible, bool animated) { Q_EMIT savedNoticeChanged(visible, animated); })
{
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
    if (!m_hasPrompt)
        return;
    m_editorText = std::move(text);
    scheduleSave();
}

bool PromptEditorController::holdsEditorText() const
{
    return holdsUntakenText();
}

void PromptEditorController::edit(const std::function<void(Prompt &)> &change)
{
    applyChange(change, true);
}

void PromptEditorController::editAndSave(const std::function<void(Prompt &)> &change)
{
    applyChange(change, false);
    saveNow();
}

void PromptEditorController::applyChange(const std::function<void(Prompt &)> &change,
                                         bool scheduleWhenOtherField)
{
    if (!m_hasPrompt)
        return;
    takeEditorText();
    const Prompt before = m_edited;
    change(m_edited);
    m_edited.id = before.id; // every save keeps the id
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
    m_edited = prompt;
    m_lastPersisted = prompt;
    Q_EMIT editedChanged();
    validateChainCode();
    setInlineOutput(QString());
    setInlineError(std::nullopt);
    setAttachmentError(std::nullopt);
    m_autosave.cancel();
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

void PromptEditorController::openRunInHistory(const QUuid &runID)
{
    if (m_runs) {
        m_runs->reload();
        const std::optional<QUuid> previous = m_runs->selectedID();
        m_runs->setSelectedID(runID);
        m_runs->selectedIDDidChange(previous);
    }
    if (m_appState)
        m_appState->setSidebarSelection(SidebarSection::Kind::runHistory);
}

void PromptEditorController::leavePrompt(bool now)
{
    // What waits is carried by the working copy, stored below.
    m_saveQueued = false;
    if (now || !QCoreApplication::instance()) {
        const QPointer<PromptEditorController> self(this);
        waitForSaves(true);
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
    const bool saveOnItsWay = m_saveInFlight && m_saveInFlight->job.load == m_loads;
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
    job.kind = SaveJob::Kind::leftPrompt;
    job.load = m_loads;
    job.text = takeTextSnapshot();
    job.prompt = m_edited;
    job.stored = m_lastPersisted;
    job.evenWhenEqual = saveOnItsWay;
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
    return isLockedCodeChange(m_edited, m_lastPersisted);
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
        job.prompt = m_edited;
        job.persisted = m_edited;
    } else {
        job.prompt = m_edited;
        job.persisted = m_edited;
        job.persisted.chainCode = m_lastPersisted.chainCode;
        job.persisted.isCodeLocked = m_lastPersisted.isCodeLocked;
        job.preserveCode = true;
    }
    // Last: the handlers of editedChanged above may have taken the text already.
    job.text = takeTextSnapshot();
    return job;
}

void PromptEditorController::saveNow()
{
    if (!m_hasPrompt || m_promptGone)
        return;
    // This write is made here and now: the saves before it land first.
    const QPointer<PromptEditorController> self(this);
    waitForSaves(true);
    if (!self)
        return;
    takeEditorText();
    const SaveJob job = makeSaveJob();
    // The model's reload may hand the prompt over again, or tear the editor down.
    m_saving = true;
    m_writingNow = true;
    const auto result =
        job.preserveCode ? m_promptsModel.savePreservingCode(job.prompt) : m_promptsModel.save(job.prompt);
    if (!self)
        return;
    m_saving = false;
    m_writingNow = false;
    finishSave(result, job.persisted);
}

void PromptEditorController::performSave()
{
    if (!m_hasPrompt || m_promptGone)
        return;
    if (m_saveInFlight) {
        // One save waits at most, made when it starts: from the latest copy, merged with any
        // outside change the save before it brought.
        m_saveQueued = true;
        return;
    }
    startSave(makeSaveJob());
}

bool PromptEditorController::savingShownPrompt() const
{
    return m_saving || (m_saveInFlight && m_saveInFlight->job.load == m_loads);
}

void PromptEditorController::startSave(SaveJob job)
{
    // Compared when it starts, not when it was made: a save that waited compares with what the
    // one before it stored.
    if (job.kind == SaveJob::Kind::autosave && job.load == m_loads)
        job.stored = m_lastPersisted;
    auto ticket = std::make_shared<SaveTicket>();
    ticket->job = std::move(job);
    m_saveInFlight = ticket;
    saveThread().start([ticket, repository = m_promptRepository,
                        self = QPointer<PromptEditorController>(this), model = m_promptsGuard] {
        ticket->run(repository);
        {
            const QMutexLocker lock(&ticket->mutex);
            ticket->done = true;
            ticket->finished.wakeAll();
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(
            app,
            [ticket, self, model] {
                if (self) {
                    self->completeSave(ticket);
                } else if (!ticket->handled && ticket->written) {
                    ticket->handled = true;
                    takeIntoModel(model, ticket->writtenPrompt, ticket->result, ticket->pinBefore,
                                  std::move(ticket->storedRow));
                    logLeftPromptFailure(ticket->result);
                }
            },
            Qt::QueuedConnection);
    });
}

void PromptEditorController::completeSave(const std::shared_ptr<SaveTicket> &ticket)
{
    if (ticket->handled)
        return;
    {
        QMutexLocker lock(&ticket->mutex);
        while (!ticket->done)
            ticket->finished.wait(&ticket->mutex);
    }
    ticket->handled = true;
    if (m_saveInFlight == ticket)
        m_saveInFlight.reset();
    const SaveJob &job = ticket->job;
    const bool shown = job.load == m_loads && m_hasPrompt;
    const bool autosave = job.kind == SaveJob::Kind::autosave;
    // The text written out is the working copy's while the user typed nothing since.
    if (shown && job.text && m_pendingText == job.text) {
        m_edited.promptText = job.text->value();
        m_pendingText.reset();
    }
    const QPointer<PromptEditorController> self(this);
    if (ticket->written) {
        // Stored before the model's bookkeeping: a teardown inside it stores only what is newer.
        if (shown && autosave && ticket->result)
            m_lastPersisted = ticket->persisted;
        if (m_promptsGuard) {
            // The model's reload may hand the prompt over again, or tear the editor down.
            m_saving = shown;
            m_promptsGuard->takeWrittenSave(ticket->writtenPrompt, ticket->result, ticket->pinBefore,
                                            std::move(ticket->storedRow));
            if (!self)
                return;
            m_saving = false;
        }
        if (shown && autosave)
            finishSave(ticket->result, ticket->persisted);
        else
            logLeftPromptFailure(ticket->result);
    } else if (shown) {
        if (auto handOver = std::exchange(m_deferredHandOver, std::nullopt))
            mergeOutsideChange(*handOver);
    }
    if (!self)
        return;
    if (!m_saveInFlight && std::exchange(m_saveQueued, false))
        performSave();
}

void PromptEditorController::waitForSaves(bool dropQueued)
{
    if (dropQueued)
        m_saveQueued = false;
    const QPointer<PromptEditorController> self(this);
    while (self && m_saveInFlight) {
        const std::shared_ptr<SaveTicket> ticket = m_saveInFlight; // completeSave clears the member
        completeSave(ticket);
    }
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
    const std::optional<QString> message = codeMessage(m_edited, m_promptRepository);
    setChainCodeError(message);
    return !message;
}

void PromptEditorController::applyCodeChange(const CodeChangeConfirmation &confirmation,
                                             bool updateReferences)
{
    // This write is made here and now: the saves before it land first.
    const QPointer<PromptEditorController> self(this);
    waitForSaves(true);
    if (!self)
        return;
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
    takeEditorText();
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
    if (canRun() != before)
        Q_EMIT canRunChanged(canRun());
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

void PromptEditorController::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    const bool before = canRun();
    m_isRunning = running;
    Q_EMIT runStateChanged();
    updateCanRun(before);
}

void PromptEditorController::setCurrentRunID(const std::optional<QUuid> &id)
{
    if (id == m_currentRunID)
        return;
    m_currentRunID = id;
    Q_EMIT runStateChanged();
}

void PromptEditorController::setCurrentRunIDs(const QSet<QUuid> &ids)
{
    if (ids == m_currentRunIDs)
        return;
    m_currentRunIDs = ids;
    Q_EMIT runStateChanged();
}

void PromptEditorController::setInlineOutput(const QString &output)
{
    if (output == m_inlineOutput)
        return;
    m_inlineOutput = output;
    Q_EMIT inlineOutputChanged();
}

void PromptEditorController::setInlineError(const std::optional<QString> &error, InlineErrorAction action)
{
    if (!error)
        action = InlineErrorAction::none;
    if (error == m_inlineError && action == m_inlineErrorAction)
        return;
    m_inlineError = error;
    m_inlineErrorAction = action;
    Q_EMIT inlineErrorChanged();
}

void PromptEditorController::openAIProfiles()
{
    if (m_appState)
        m_appState->setSidebarSelection(SidebarSection::Kind::aiProfiles);
}

void PromptEditorController::setAttachmentError(const std::optional<QString> &error)
{
    if (error == m_attachmentError)
        return;
    m_attachmentError = error;
    Q_EMIT attachmentErrorChanged();
}
