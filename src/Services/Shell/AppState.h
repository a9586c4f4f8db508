#pragma once

#include "Services/Shell/SidebarSection.h"
#include "Services/Shell/WindowSystem.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class CommandBarPanel;
class CommandBarPanelFactory;
class PromptSidebarWindowManager;
class SettingsService;

// The application's shared navigation state: the selected section of the main window and the
// prompt, trigger or run to select in it, the library search text, and the command bar. It also
// brings the main window forward from anywhere. Screens bind to the properties; services and panels
// call the operations. GUI thread only.
//
// Optional ids are QUuids whose null value means none. Each property's signal is emitted after a
// change of its value, never for an assignment of the same value.
class AppState : public QObject {
    Q_OBJECT
    Q_PROPERTY(SidebarSection sidebarSelection READ sidebarSelection WRITE setSidebarSelection NOTIFY
                   sidebarSelectionChanged)
    Q_PROPERTY(
        QUuid selectedPromptID READ selectedPromptID WRITE setSelectedPromptID NOTIFY selectedPromptIDChanged)
    Q_PROPERTY(QUuid selectedTriggerID READ selectedTriggerID WRITE setSelectedTriggerID NOTIFY
                   selectedTriggerIDChanged)
    Q_PROPERTY(QUuid selectedRunID READ selectedRunID WRITE setSelectedRunID NOTIFY selectedRunIDChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(bool isCommandBarPresented READ isCommandBarPresented WRITE setCommandBarPresented NOTIFY
                   isCommandBarPresentedChanged)
    Q_PROPERTY(QUuid commandBarPresentationID READ commandBarPresentationID WRITE setCommandBarPresentationID
                   NOTIFY commandBarPresentationIDChanged)
    Q_PROPERTY(QUuid pendingNewPromptInProject READ pendingNewPromptInProject WRITE
                   setPendingNewPromptInProject NOTIFY pendingNewPromptInProjectChanged)

public:
    // A request from outside the main window to show one prompt, trigger or run. Every call of
    // openPrompt, openTrigger or openRun makes a new one, also for the id already selected; it stays
    // pending until the main window reports it applied.
    struct OpenRequest {
        enum class Target { prompt, trigger, run };
        Target target = Target::prompt;
        QUuid id;
        quint64 serial = 0; // counts up from 1 per state object

        bool operator==(const OpenRequest &) const = default;
    };

    // The services must outlive the state.
    AppState(SettingsService &settings, PromptSidebarWindowManager &sidebar, CommandBarPanelFactory &panels,
             WindowSystem &windows, QObject *parent = nullptr);
    ~AppState() override;

    SidebarSection sidebarSelection() const { return m_sidebarSelection; }
    void setSidebarSelection(const SidebarSection &section);
    QUuid selectedPromptID() const { return m_selectedPromptID; }
    void setSelectedPromptID(const QUuid &id);
    QUuid selectedTriggerID() const { return m_selectedTriggerID; }
    void setSelectedTriggerID(const QUuid &id);
    QUuid selectedRunID() const { return m_selectedRunID; }
    void setSelectedRunID(const QUuid &id);
    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);
    bool isCommandBarPresented() const { return m_isCommandBarPresented; }
    void setCommandBarPresented(bool presented);
    QUuid commandBarPresentationID() const { return m_commandBarPresentationID; }
    void setCommandBarPresentationID(const QUuid &id);
    QUuid pendingNewPromptInProject() const { return m_pendingNewPromptInProject; }
    void setPendingNewPromptInProject(const QUuid &projectID);

    // The command-bar panel while one exists.
    CommandBarPanel *commandBarWindow() const { return m_commandBarWindow.get(); }
    // The window that was active in another application when the command bar was shown.
    WindowSystem::ForeignWindow commandBarPreviousWindow() const { return m_commandBarPreviousWindow; }

    // Opens the main window when none exists; set by the main window's scene once it has appeared.
    void setOpenMainWindowScene(std::function<void()> open) { m_openMainWindowScene = std::move(open); }

    // Navigation.
    void activateMainWindow();
    void openPrompt(const QUuid &promptID);
    void openTrigger(const QUuid &triggerID);
    void openRun(const QUuid &runID);
    bool isProjectSelected() const { return m_sidebarSelection.isProject(); }
    void requestNewPrompt();

    // The newest open request that the main window has not applied yet.
    std::optional<OpenRequest> pendingOpenRequest() const { return m_pendingOpenRequest; }
    // Called by the main window once it shows what the request asked for. A report for an older
    // request leaves a newer one pending.
    void openRequestApplied(quint64 serial);

    // Command bar.
    void openCommandBar();
    void toggleCommandBar();
    void showCommandBar();
    void dismissCommandBar(bool restoreFocus);
    void commandBarDidResignKey();
    // Brackets a run started from the command bar while it may ask its questions (AI profile,
    // variables, batch size): a modal dialog that takes the keyboard meanwhile keeps the bar open.
    void beginCommandBarRun() { ++m_commandBarRunsAsking; }
    void endCommandBarRun() { --m_commandBarRunsAsking; }

    // Prompt sidebar: the stored isPromptSidebarOpen decides a toggle, not the panel's visibility.
    void showPromptSidebar();
    void hidePromptSidebar();
    void togglePromptSidebar();
    // Its hot key: the same toggle, and a sidebar it shows takes the keyboard (otherwise the panel
    // never does until it is clicked, and a keyboard-only user would have no way into it).
    void togglePromptSidebarFromHotKey();

Q_SIGNALS:
    void sidebarSelectionChanged(const SidebarSection &section);
    void selectedPromptIDChanged(const QUuid &id);
    void selectedTriggerIDChanged(const QUuid &id);
    void selectedRunIDChanged(const QUuid &id);
    void searchQueryChanged(const QString &query);
    void isCommandBarPresentedChanged(bool presented);
    void commandBarPresentationIDChanged(const QUuid &id);
    void pendingNewPromptInProjectChanged(const QUuid &projectID);
    // After the fields of the request are set and before the main window is brought forward.
    void openRequested(const AppState::OpenRequest &request);

private:
    void open(OpenRequest::Target target, const QUuid &id);
    void closeCommandBarWindow();

    SettingsService &m_settings;
    PromptSidebarWindowManager &m_sidebar;
    CommandBarPanelFactory &m_panels;
    WindowSystem &m_windows;

    SidebarSection m_sidebarSelection;
    QUuid m_selectedPromptID;
    QUuid m_selectedTriggerID;
    QUuid m_selectedRunID;
    QString m_searchQuery;
    bool m_isCommandBarPresented = false;
    QUuid m_commandBarPresentationID;
    QUuid m_pendingNewPromptInProject;

    std::unique_ptr<CommandBarPanel> m_commandBarWindow;
    WindowSystem::ForeignWindow m_commandBarPreviousWindow = 0;
    bool m_isDismissingCommandBar = false;
    int m_commandBarRunsAsking = 0;
    std::function<void()> m_openMainWindowScene;

    std::optional<OpenRequest> m_pendingOpenRequest;
    quint64 m_lastOpenRequestSerial = 0;
};

Q_DECLARE_METATYPE(AppState::OpenRequest)
