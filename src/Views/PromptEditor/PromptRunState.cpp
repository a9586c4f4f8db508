/*
 * Keeps the values that the run action and the inline cards share, and tells listeners when one of
 * them changes. Each setter returns early on an equal value; otherwise it stores first and emits
 * afterwards, so a slot that reads the state back sees the new value. The two open methods leave
 * the editor for another section by changing the sidebar selection, and skip a collaborator that
 * is null.
 */
#include "Views/PromptEditor/PromptRunState.h"

#include "Services/Shell/AppState.h"
#include "Views/Contracts/RunHistoryViewModelInterface.h"

PromptRunState::PromptRunState(RunHistoryViewModelInterface *runs, AppState *appState, QObject *parent)
    : QObject(parent), m_runs(runs), m_appState(appState)
{
}

void PromptRunState::setRunning(bool running)
{
    if (running == m_isRunning)
        return;
    m_isRunning = running;
    Q_EMIT runStateChanged();
    Q_EMIT runningChanged();
}

void PromptRunState::setCurrentRunID(const std::optional<QUuid> &id)
{
    if (id == m_currentRunID)
        return;
    m_currentRunID = id;
    Q_EMIT runStateChanged();
}

void PromptRunState::setCurrentRunIDs(const QSet<QUuid> &ids)
{
    if (ids == m_currentRunIDs)
        return;
    m_currentRunIDs = ids;
    Q_EMIT runStateChanged();
}

void PromptRunState::setInlineOutput(const QString &output)
{
    if (output == m_inlineOutput)
        return;
    m_inlineOutput = output;
    Q_EMIT inlineOutputChanged();
}

void PromptRunState::setInlineError(const std::optional<QString> &error, InlineErrorAction action)
{
    // Without an error there is no action, so clearing an already clear state emits nothing,
    // whatever action is passed.
    if (!error)
        action = InlineErrorAction::none;
    // The same text with a different action still counts as a change, because the card must then
    // show or drop its button.
    if (error == m_inlineError && action == m_inlineErrorAction)
        return;
    m_inlineError = error;
    m_inlineErrorAction = action;
    Q_EMIT inlineErrorChanged();
}

void PromptRunState::setAttachmentError(const std::optional<QString> &error)
{
    if (error == m_attachmentError)
        return;
    m_attachmentError = error;
    Q_EMIT attachmentErrorChanged();
}

void PromptRunState::clearForPrompt()
{
    setInlineOutput(QString());
    setInlineError(std::nullopt);
    setAttachmentError(std::nullopt);
}

void PromptRunState::openAIProfiles()
{
    if (m_appState)
        m_appState->setSidebarSelection(SidebarSection::Kind::aiProfiles);
}

void PromptRunState::openRunInHistory(const QUuid &runID)
{
    if (m_runs) {
        m_runs->reload();
        // Read before setSelectedID overwrites it, since selectedIDDidChange is handed the earlier
        // selection.
        const std::optional<QUuid> previous = m_runs->selectedID();
        m_runs->setSelectedID(runID);
        m_runs->selectedIDDidChange(previous);
        m_runs->requestKeyboardOnSelection();
    }
    if (m_appState)
        m_appState->setSidebarSelection(SidebarSection::Kind::runHistory);
}
