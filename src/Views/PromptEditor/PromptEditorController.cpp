#include "Views/PromptEditor/PromptEditorController.h"

#include "Models/PromptChainCode.h"
#include "Services/Shell/AppState.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"
#include "Views/LibraryModels/PromptsViewModel.h"

#include <QCoreApplication>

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

// Stores the edit of a prompt the editor has left, by the autosave's rules, except that a change
// of a fixed code that other prompts name keeps the stored code: nobody is left to ask. Goes
// through the prompts model while it lives (reload and notifications), else straight to storage.
void storeLeftPrompt(const QPointer<PromptsViewModel> &model, const PromptRepository &repository,
                     const Prompt &edited, const Prompt &stored)
{
    if (edited == stored)
        return;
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
        if (persisted == stored)
            return;
    } else {
        toSave.chainCode = normalizedCode(edited);
    }
    Expected<void, RepositoryFailure> result =
        model ? (preserveCode ? model->savePreservingCode(toSave) : model->save(toSave))
              : (preserveCode ? repository.updatePromptPreservingCode(toSave)
                              : repository.updatePrompt(toSave));
    if (!result && !isPromptMissing(result.error()))
        AppLog::error(AppLog::storage(), "Prompt editor: storing the edit of the prompt left failed: %1",
                      result.error().description());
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
    // Torn down inside its own save (the reload hid the prompt): that save carried the edit.
    if (!m_saving)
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
    if (const auto read = std::exchange(m_editorText, nullptr))
        m_edited.promptText = read();
}

void PromptEditorController::editPromptText(std::function<QString()> read)
{
    if (!m_hasPrompt)
        return;
    m_editorText = std::move(read);
    scheduleSave();
}

void PromptEditorController::edit(const std::function<void(Prompt &)> &change)
{
    applyChange(change, true);
}

void PromptEditorController::editAndSave(const std::function<void(Prompt &)> &change)
{
    applyChange(change, false);
    performSave();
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
        if (m_saving)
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
    m_editorText = nullptr;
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
    takeEditorText();
    if (!m_hasPrompt || m_promptGone || m_edited == m_lastPersisted) {
        closeCodeChange();
        return;
    }
    m_autosave.cancel();
    closeCodeChange();
    const Prompt edited = m_edited;
    const Prompt stored = m_lastPersisted;
    if (now || !QCoreApplication::instance()) {
        storeLeftPrompt(m_promptsGuard, m_promptRepository, edited, stored);
        m_lastPersisted = m_edited;
        return;
    }
    // Never inside the caller: a hand-over may come from the prompts model's own reload.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model = m_promptsGuard, repository = m_promptRepository, edited, stored] {
            storeLeftPrompt(model, repository, edited, stored);
        },
        Qt::QueuedConnection);
}

void PromptEditorController::mergeOutsideChange(const Prompt &stored)
{
    takeEditorText();
    if (m_promptGone || stored == m_lastPersisted)
        return;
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
    takeEditorText();
    if (m_isHydratingPrompt.isRaised() || !m_hasPrompt || m_promptGone)
        return;
    if (m_edited == m_lastPersisted)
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

PromptEditorController::SaveRequest PromptEditorController::makeSaveRequest()
{
    takeEditorText();
    if (validateChainCode()) {
        const QString norm = normalizedCode(m_edited);
        if (norm != m_edited.chainCode) {
            m_edited.chainCode = norm;
            Q_EMIT editedChanged();
            handleCodeChange();
        }
        return {m_edited, m_edited, false};
    }
    Prompt persisted = m_edited;
    persisted.chainCode = m_lastPersisted.chainCode;
    persisted.isCodeLocked = m_lastPersisted.isCodeLocked;
    return {m_edited, persisted, true};
}

void PromptEditorController::performSave()
{
    if (!m_hasPrompt || m_promptGone)
        return;
    const SaveRequest request = makeSaveRequest();
    // The model's reload may hand the prompt over again, or tear the editor down.
    const QPointer<PromptEditorController> self(this);
    m_saving = true;
    const auto result = request.shouldPreserveChainCode ? m_promptsModel.savePreservingCode(request.prompt)
                                                        : m_promptsModel.save(request.prompt);
    if (!self)
        return;
    m_saving = false;
    finishSave(result, request.persistedPrompt);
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

    const QPointer<PromptEditorController> self(this);
    const Prompt toSave = m_edited;
    m_saving = true;
    const auto result =
        updateReferences
            ? m_promptsModel.saveRewritingReferences(toSave, confirmation.oldCode, confirmation.newCode)
            : m_promptsModel.save(toSave);
    if (!self)
        return;
    m_saving = false;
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
