#include "Views/Snippets/SnippetEditorModel.h"

#include "Models/PromptChainCode.h"
#include "Models/SnippetIdentifier.h"
#include "Models/SnippetRenderer.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/AppLog.h"
#include "Views/LibraryModels/SnippetsViewModel.h"

#include <QCoreApplication>

#include <utility>

namespace {

QString normalizedCode(const Snippet &snippet)
{
    return PromptChainCode::normalized(snippet.identifier);
}

// The message the code of `snippet` earns: a broken rule, or another snippet holding it. An
// unlocked code equal to the title's slug may clash: storage makes it unique when it saves. A
// failed lookup counts the code as unique.
std::optional<QString> codeMessage(const Snippet &snippet, const SnippetRepository &repository)
{
    if (auto message = SnippetIdentifier::validationMessage(snippet.identifier))
        return message;
    const QString norm = normalizedCode(snippet);
    auto existing = repository.fetchSnippetByIdentifier(norm);
    if (!existing) {
        AppLog::error(AppLog::storage(), "Snippet editor: looking up a snippet code failed: %1",
                      existing.error().description());
        return std::nullopt;
    }
    if (!*existing || (*existing)->id == snippet.id)
        return std::nullopt;
    if (!snippet.isCodeLocked && PromptChainCode::slug(snippet.title) == norm)
        return std::nullopt;
    return QStringLiteral("A snippet with code ") + norm + QStringLiteral(" already exists.");
}

// Whether the snippet still has its row; a failed read counts as stored, so nothing typed is
// dropped for a read error.
bool isStored(const SnippetRepository &repository, const QUuid &id)
{
    auto stored = repository.fetchSnippet(id);
    if (!stored)
        AppLog::error(AppLog::storage(), "Snippet editor: reading the snippet failed: %1",
                      stored.error().description());
    return !stored || stored->has_value();
}

// Stores the edit of a snippet the editor has left, by the autosave's rules, without moving the
// selection. Goes through the snippets model while it lives (reload and notice), else straight to
// storage. A snippet deleted meanwhile is not written again.
void storeLeftSnippet(const QPointer<SnippetsViewModel> &model, const SnippetRepository &repository,
                      const Snippet &edited, const Snippet &stored)
{
    if (edited == stored || !isStored(repository, edited.id))
        return;
    const bool valid = !codeMessage(edited, repository);
    Snippet toSave = edited;
    if (valid) {
        toSave.identifier = normalizedCode(edited);
    } else {
        Snippet persisted = edited;
        persisted.identifier = stored.identifier;
        persisted.isCodeLocked = stored.isCodeLocked;
        if (persisted == stored)
            return;
    }
    using Selection = SnippetsViewModel::Selection;
    QString failure;
    if (model) {
        const bool ok = valid ? model->save(toSave, Selection::keep) : model->update(toSave, Selection::keep);
        if (!ok)
            failure = model->validationMessage().value_or(QString());
        else
            return;
    } else {
        const auto result = valid ? repository.saveSnippet(toSave) : repository.updateSnippet(toSave);
        if (result)
            return;
        failure = result.error().description();
    }
    AppLog::error(AppLog::storage(), "Snippet editor: storing the edit of the snippet left failed: %1",
                  failure);
}

} // namespace

SnippetEditorModel::SnippetEditorModel(SnippetsViewModel &snippets, const MonotonicClock &clock,
                                       NotificationHub &hub, AppState &appState, const Motion &motion,
                                       QObject *parent)
    : QObject(parent), m_snippets(snippets), m_snippetsGuard(&snippets), m_appState(&appState),
      m_autosave(
          clock, this, &motion, [this] { performAutosave(); },
          [this](bool visible, bool animated) { Q_EMIT savedNoticeChanged(visible, animated); })
{
    connect(&snippets, &SnippetsViewModel::validationMessageChanged, this,
            &SnippetEditorModel::validationMessageChanged);
    connect(&hub, &NotificationHub::posted, this, [this](const QString &name) {
        if (name != NotificationHub::promptsDidChange || !m_hasSnippet)
            return;
        refreshUsage();
    });
    // The event loop ends after this signal: queued saves would never run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { leaveSnippet(true); });
}

SnippetEditorModel::~SnippetEditorModel()
{
    // The widgets listening are already being torn down.
    blockSignals(true);
    // Torn down inside its own save (the reload hid the snippet): that save carried the edit.
    if (!m_saving)
        leaveSnippet(false);
}

// ---- Loading ----------------------------------------------------------------------------------

void SnippetEditorModel::showSnippet(const Snippet &snippet)
{
    if (m_hasSnippet && snippet.id == m_edited.id)
        return;
    if (m_saving) {
        m_deferredHandOver = snippet;
        return;
    }
    hydrate(snippet);
}

void SnippetEditorModel::hydrate(const Snippet &snippet)
{
    leaveSnippet(false);
    m_hasSnippet = true;
    m_snippetGone = false;
    m_deferredHandOver.reset();
    m_isHydrating.raise(this);
    m_edited = snippet;
    m_lastPersisted = snippet;
    m_contentPending = false;
    Q_EMIT snippetLoaded();
    checkContent();
    validateCode();
    settleCodeError(false);
    refreshUsage();
    m_autosave.cancel();
}

void SnippetEditorModel::leaveSnippet(bool now)
{
    if (!m_hasSnippet || m_snippetGone)
        return;
    pullContent();
    if (m_edited == m_lastPersisted)
        return;
    m_autosave.cancel();
    const Snippet edited = m_edited;
    const Snippet stored = m_lastPersisted;
    const SnippetRepository repository = m_snippets.repository();
    if (now || !QCoreApplication::instance()) {
        storeLeftSnippet(m_snippetsGuard, repository, edited, stored);
        m_lastPersisted = m_edited;
        return;
    }
    // Never inside the caller: a hand-over may come from the snippets model's own reload.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [model = m_snippetsGuard, repository, edited, stored] {
            storeLeftSnippet(model, repository, edited, stored);
        },
        Qt::QueuedConnection);
}

// ---- Edits ------------------------------------------------------------------------------------

void SnippetEditorModel::setTitle(const QString &title)
{
    if (!m_hasSnippet || title == m_edited.title)
        return;
    m_edited.title = title;
    handleTitleChange();
}

void SnippetEditorModel::setCode(const QString &code)
{
    if (!m_hasSnippet || code == m_edited.identifier)
        return;
    m_edited.identifier = code;
    handleCodeChange();
}

void SnippetEditorModel::setContent(const QString &content)
{
    if (!m_hasSnippet)
        return;
    m_contentPending = false;
    if (content == m_edited.content)
        return;
    m_edited.content = content;
    checkContent();
    scheduleAutosave();
}

void SnippetEditorModel::contentEdited()
{
    if (!m_hasSnippet)
        return;
    m_contentPending = true;
    scheduleAutosave();
}

void SnippetEditorModel::pullContent()
{
    if (!m_contentPending || !m_contentSource)
        return;
    m_contentPending = false;
    m_edited.content = m_contentSource();
    checkContent();
}

void SnippetEditorModel::checkContent()
{
    // The renderer's own rule: a reference with a name.
    std::optional<QString> error;
    if (!SnippetRenderer::referencedNames(QStringList{m_edited.content}).isEmpty())
        error = QStringLiteral("This snippet contains another snippet reference. Snippets cannot contain "
                               "other snippets: a prompt that uses it will not run until it is removed.");
    if (error == m_contentError)
        return;
    m_contentError = error;
    Q_EMIT contentErrorChanged();
}

void SnippetEditorModel::handleTitleChange()
{
    if (!m_isHydrating.isRaised() && !m_edited.isCodeLocked) {
        if (const auto code = m_codeFollowsTitle.followTitle(this, m_edited.title, m_edited.identifier)) {
            m_edited.identifier = *code;
            Q_EMIT editedChanged();
            handleCodeChange();
        }
        validateCode();
    }
    scheduleAutosave();
}

void SnippetEditorModel::handleCodeChange()
{
    const QString lower = m_edited.identifier.toLower();
    if (lower != m_edited.identifier) {
        // Runs this handler once more, which then goes on with the lower-cased code.
        m_edited.identifier = lower;
        Q_EMIT editedChanged();
        handleCodeChange();
        return;
    }
    const QString norm = normalizedCode(m_edited);
    if (!m_isHydrating.isRaised() && !m_edited.isCodeLocked &&
        m_codeFollowsTitle.locksCode(norm, m_edited.title, normalizedCode(m_lastPersisted))) {
        m_edited.isCodeLocked = true;
        Q_EMIT editedChanged();
    }
    refreshReferenceCount();
    validateCode();
    scheduleAutosave();
}

// ---- Code rules -------------------------------------------------------------------------------

bool SnippetEditorModel::validateCode()
{
    const std::optional<QString> message = codeMessage(m_edited, m_snippets.repository());
    setSnippetCodeError(message);
    return !message;
}

void SnippetEditorModel::setSnippetCodeError(const std::optional<QString> &error)
{
    if (error == m_snippetCodeError)
        return;
    m_snippetCodeError = error;
    Q_EMIT snippetCodeErrorChanged();
}

void SnippetEditorModel::settleCodeError(bool tell)
{
    if (m_settledCodeError == m_snippetCodeError)
        return;
    m_settledCodeError = m_snippetCodeError;
    Q_EMIT settledCodeErrorChanged();
    if (tell && m_settledCodeError)
        Q_EMIT settledCodeError(*m_settledCodeError);
}

// ---- Autosave ---------------------------------------------------------------------------------

SnippetEditorModel::SaveRequest SnippetEditorModel::makeSaveRequest()
{
    if (validateCode()) {
        const QString norm = normalizedCode(m_edited);
        if (norm != m_edited.identifier) {
            m_edited.identifier = norm;
            Q_EMIT editedChanged();
        }
        return {m_edited, m_edited, false};
    }
    Snippet persisted = m_edited;
    persisted.identifier = m_lastPersisted.identifier;
    persisted.isCodeLocked = m_lastPersisted.isCodeLocked;
    return {m_edited, persisted, true};
}

void SnippetEditorModel::performAutosave()
{
    if (m_isHydrating.isRaised() || !m_hasSnippet || m_snippetGone)
        return;
    settleCodeError(true);
    pullContent();
    if (m_edited == m_lastPersisted)
        return;
    const SaveRequest request = makeSaveRequest();
    // The coded save inserts a snippet it does not find: one deleted meanwhile must stay deleted.
    if (!request.shouldPreserveIdentifier && !isStored(m_snippets.repository(), m_edited.id)) {
        m_snippetGone = true;
        return;
    }
    // The model's reload may hand a snippet over again, or tear the editor down.
    const QPointer<SnippetEditorModel> self(this);
    m_saving = true;
    const bool stored = request.shouldPreserveIdentifier ? m_snippets.update(request.snippet)
                                                         : m_snippets.save(request.snippet);
    if (!self)
        return;
    m_saving = false;
    if (!stored) {
        if (!isStored(m_snippets.repository(), m_edited.id))
            m_snippetGone = true;
    } else {
        // What storage holds now: a trimmed title, a new date, an unlocked code derived anew.
        std::optional<Snippet> storedCopy = m_snippets.selectedSnippet();
        if (storedCopy && storedCopy->id != m_edited.id)
            storedCopy.reset();
        if (!request.shouldPreserveIdentifier && storedCopy) {
            const Snippet before = m_edited;
            m_edited = *storedCopy;
            m_edited.content = before.content;
            if (m_edited != before)
                Q_EMIT editedChanged();
            // Taken over like any other change: a code made unique by storage locks, before a
            // trimmed title could derive the clashing code again.
            if (m_edited.identifier != before.identifier)
                handleCodeChange();
            if (m_edited.title != before.title)
                handleTitleChange();
        }
        m_lastPersisted = storedCopy ? *storedCopy : request.persistedSnippet;
        refreshUsage();
    }
    if (stored)
        m_autosave.showSavedNotice();
    else
        m_autosave.setNoticeVisible(false);
    if (auto handOver = std::exchange(m_deferredHandOver, std::nullopt))
        hydrate(*handOver);
}

std::optional<QString> SnippetEditorModel::validationMessage() const
{
    return m_snippetsGuard ? m_snippets.validationMessage() : std::nullopt;
}

// ---- Header, code row and usage ----------------------------------------------------------------

QString SnippetEditorModel::snippetUsageText() const
{
    return QStringLiteral("{{SNIPPET:") + normalizedCode(m_edited) + QStringLiteral("}}");
}

void SnippetEditorModel::refreshReferenceCount()
{
    auto count = m_snippets.repository().countPromptsUsingSnippet(m_edited.identifier);
    setReferenceCount(count ? *count : 0);
}

void SnippetEditorModel::setReferenceCount(qint64 value)
{
    if (value == m_referenceCount)
        return;
    m_referenceCount = value;
    Q_EMIT referenceCountChanged();
}

void SnippetEditorModel::requestDelete()
{
    if (m_hasSnippet)
        m_snippets.requestDelete(m_edited);
}

void SnippetEditorModel::refreshUsage()
{
    auto users = m_snippets.repository().promptsUsingSnippet(m_edited.identifier);
    if (!users)
        AppLog::error(AppLog::storage(), "Snippet editor: reading the prompts that use a snippet failed: %1",
                      users.error().description());
    m_usagePrompts = users ? std::move(*users) : QList<Prompt>();
    Q_EMIT usagePromptsChanged();
    // The same read gives the header's count.
    setReferenceCount(m_usagePrompts.size());
}

void SnippetEditorModel::openPrompt(const QUuid &promptID)
{
    if (m_appState)
        m_appState->openPrompt(promptID);
}
