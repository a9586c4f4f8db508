/*
 * Holds the navigation state that screens bind to and carries out the operations that change it.
 * The property setters share one helper that emits only on a real change. Opening a prompt,
 * trigger or run first sets the section and selection, then records a numbered request, announces
 * it and raises the main window. The command bar is a panel made anew for each showing; the state
 * remembers which foreign window was active before it, so that dismissing the bar can give focus
 * back. The prompt sidebar is left to its manager.
 */
#include "Services/Shell/AppState.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/CommandBarPanel.h"
#include "Services/Shell/CommandBarPanelFactory.h"
#include "Services/Shell/PromptSidebarWindowManager.h"

AppState::AppState(SettingsService &settings, PromptSidebarWindowManager &sidebar,
                   CommandBarPanelFactory &panels, WindowSystem &windows, QObject *parent)
    : QObject(parent), m_settings(settings), m_sidebar(sidebar), m_panels(panels), m_windows(windows),
      m_commandBarPresentationID(QUuid::createUuid())
{
}

AppState::~AppState()
{
    // Done in the destructor body, while the members still exist, because a closing panel may call
    // back into this state.
    closeCommandBarWindow();
}

namespace {

// Assigns and reports a change; an equal value changes nothing and reports nothing.
template <class T, class Signal> void assign(AppState *state, T &field, const T &value, Signal changed)
{
    if (field == value)
        return;
    field = value;
    Q_EMIT(state->*changed)(field);
}

} // namespace

void AppState::setSidebarSelection(const SidebarSection &section)
{
    assign(this, m_sidebarSelection, section, &AppState::sidebarSelectionChanged);
}

void AppState::setSelectedPromptID(const QUuid &id)
{
    assign(this, m_selectedPromptID, id, &AppState::selectedPromptIDChanged);
}

void AppState::setSelectedTriggerID(const QUuid &id)
{
    assign(this, m_selectedTriggerID, id, &AppState::selectedTriggerIDChanged);
}

void AppState::setSelectedRunID(const QUuid &id)
{
    assign(this, m_selectedRunID, id, &AppState::selectedRunIDChanged);
}

void AppState::setSearchQuery(const QString &query)
{
    assign(this, m_searchQuery, query, &AppState::searchQueryChanged);
}

void AppState::setCommandBarPresented(bool presented)
{
    assign(this, m_isCommandBarPresented, presented, &AppState::isCommandBarPresentedChanged);
}

void AppState::setCommandBarPresentationID(const QUuid &id)
{
    assign(this, m_commandBarPresentationID, id, &AppState::commandBarPresentationIDChanged);
}

void AppState::setPendingNewPromptInProject(const QUuid &projectID)
{
    assign(this, m_pendingNewPromptInProject, projectID, &AppState::pendingNewPromptInProjectChanged);
}

void AppState::activateMainWindow()
{
    // With a main window already there, raising it is enough and no scene is opened.
    if (m_windows.raiseMainWindow())
        return;
    if (m_openMainWindowScene)
        m_openMainWindowScene();
    // The scene builds its window during the current turn; look once more on the next one.
    QMetaObject::invokeMethod(
        this, [this] { m_windows.raiseMainWindow(); }, Qt::QueuedConnection);
}

void AppState::open(OpenRequest::Target target, const QUuid &id)
{
    // The serial makes repeated requests for the same id distinct, so opening an already selected
    // prompt is still announced although its setters stay silent.
    const OpenRequest request{target, id, ++m_lastOpenRequestSerial};
    // Stored before the signal, so a receiver can call openRequestApplied() straight from its
    // slot. If no main window exists yet, the request waits here for it.
    m_pendingOpenRequest = request;
    Q_EMIT openRequested(request);
    activateMainWindow();
}

void AppState::openPrompt(const QUuid &promptID)
{
    setSidebarSelection(SidebarSection::Kind::allPrompts);
    setSelectedPromptID(promptID);
    open(OpenRequest::Target::prompt, promptID);
}

void AppState::openTrigger(const QUuid &triggerID)
{
    setSidebarSelection(SidebarSection::Kind::triggers);
    setSelectedTriggerID(triggerID);
    open(OpenRequest::Target::trigger, triggerID);
}

void AppState::openRun(const QUuid &runID)
{
    setSidebarSelection(SidebarSection::Kind::runHistory);
    setSelectedRunID(runID);
    open(OpenRequest::Target::run, runID);
}

void AppState::openRequestApplied(quint64 serial)
{
    // For example, when request 3 is pending, a late report for 2 changes nothing and a report for
    // 3 clears it.
    if (m_pendingOpenRequest && m_pendingOpenRequest->serial == serial)
        m_pendingOpenRequest.reset();
}

void AppState::requestNewPrompt()
{
    // Outside a project the id is null, which replaces any project left from an earlier request.
    setPendingNewPromptInProject(m_sidebarSelection.isProject() ? m_sidebarSelection.projectID() : QUuid());
}

void AppState::openCommandBar()
{
    setCommandBarPresented(true);
    // If the bar is already presented, the call above emits nothing, and this fresh id is the
    // change observers see.
    setCommandBarPresentationID(QUuid::createUuid());
    showCommandBar();
}

void AppState::toggleCommandBar()
{
    // The panel's real visibility decides, not isCommandBarPresented, which can also be set from
    // outside through its property.
    if (m_commandBarWindow && m_commandBarWindow->isVisible())
        dismissCommandBar(true);
    else
        openCommandBar();
}

void AppState::showCommandBar()
{
    // Read before the old panel closes and the new one appears, as either can change which window
    // is active.
    m_commandBarPreviousWindow = m_windows.activeForeignWindow();
    closeCommandBarWindow();
    m_commandBarWindow = m_panels.makePanel(*this);
    // Emits nothing after openCommandBar(), which has already set it; a direct call to
    // showCommandBar() relies on it.
    setCommandBarPresented(true);
    if (m_commandBarWindow)
        m_commandBarWindow->present();
}

void AppState::dismissCommandBar(bool restoreFocus)
{
    // The signal and the closing panel below can both lead back here. The guard makes such a
    // nested call do nothing, so the remembered window is left for the outer call.
    if (m_isDismissingCommandBar)
        return;
    m_isDismissingCommandBar = true;
    setCommandBarPresented(false);
    closeCommandBarWindow();
    // Taken and cleared in one step, so a later dismissal cannot activate the same window again.
    const WindowSystem::ForeignWindow previous = std::exchange(m_commandBarPreviousWindow, 0);
    m_isDismissingCommandBar = false;

    // The window may have been closed while the bar was open, so its existence is checked first.
    if (restoreFocus && previous != 0 && m_windows.foreignWindowExists(previous))
        m_windows.activateForeignWindow(previous);
}

// Decides whether losing the keyboard closes the bar. It stays open while a file chooser is
// active, or while a modal dialog is active during a run started from the bar.
void AppState::commandBarDidResignKey()
{
    // While closeCommandBarWindow() runs, the field is already empty, so the focus loss of a
    // closing panel ends here.
    if (!m_commandBarWindow || !m_commandBarWindow->isVisible() || m_windows.isFileChooserActive())
        return;
    // A count rather than a flag, so with two runs asking, the end of one does not lift the
    // protection of the other.
    if (m_commandBarRunsAsking > 0 && m_windows.isModalDialogActive())
        return;
    // The keyboard has already gone elsewhere; restoring the earlier window would pull it back
    // from there.
    dismissCommandBar(false);
}

void AppState::closeCommandBarWindow()
{
    // Out of the field first: closing may report the panel's loss of focus back to this state.
    if (std::unique_ptr<CommandBarPanel> panel = std::move(m_commandBarWindow))
        panel->close();
}

void AppState::showPromptSidebar()
{
    m_sidebar.show();
}

void AppState::hidePromptSidebar()
{
    m_sidebar.hide();
}

void AppState::togglePromptSidebar()
{
    if (m_settings.settings().isPromptSidebarOpen)
        hidePromptSidebar();
    else
        showPromptSidebar();
}

void AppState::togglePromptSidebarFromHotKey()
{
    // Comes first because the check below reads the flag as the toggle has left it.
    togglePromptSidebar();
    if (m_settings.settings().isPromptSidebarOpen)
        m_sidebar.focusPanel();
}
