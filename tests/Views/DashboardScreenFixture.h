#pragma once

#include "DashboardLibrary.h"

#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Views/Contracts/PromptsViewModelInterface.h"
#include "Views/Contracts/RunActivityRelay.h"
#include "Views/Dashboard/DashboardViewModel.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"

#include <QThreadPool>

// The prompt list as the window's prompt model publishes it.
class ListedPrompts final : public PromptsViewModelInterface {
public:
    using PromptsViewModelInterface::PromptsViewModelInterface;

    const QList<Prompt> &prompts() const override { return m_prompts; }
    const QList<Prompt> &allPrompts() const override { return m_prompts; }
    std::optional<QUuid> selectedID() const override { return {}; }
    void setSelectedID(const std::optional<QUuid> &) override {}
    QString searchQuery() const override { return {}; }
    void setSearchQuery(const QString &) override {}
    void loadPrompts() override {}

    // Publishes the list, whether or not it changed.
    void publish(const QList<Prompt> &prompts)
    {
        m_prompts = prompts;
        Q_EMIT promptsChanged();
    }

private:
    QList<Prompt> m_prompts;
};

// Everything the dashboard is built from: a real encrypted library, the settings, the navigation
// state, the window's models, the notification hub, the run activity relay and a screen thread
// pool, with the clock standing at 14 April 2026, 15:30 UTC.
struct DashboardScreenFixture {
    struct NoSidebar final : PromptSidebarWindowManager {
        void show() override {}
        void hide() override {}
    };
    struct NoNavigation final : ProjectNavigation {
        bool showsProject(const QUuid &) const override { return false; }
        void showAllPromptsWithoutSelection() override {}
    };

    DashboardLibrary library;
    InMemorySettingsStore store;
    SettingsService settings{store};
    NoSidebar sidebar;
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebar, panels, windows};
    NotificationHub hub;
    NoNavigation navigation;
    ProjectsViewModel projects{library.projectRepository(), hub, navigation};
    ListedPrompts prompts;
    RunActivityRelay runActivity;
    QThreadPool pool;
    ManualClock clock{QDateTime(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC)};
    // Paces the computations, apart from the clock the figures are read against.
    ManualClock pacing;

    DashboardScreenFixture()
    {
        projects.reloadProjects();
        prompts.publish(library.promptRepository().fetchPrompts().value());
    }

    DashboardViewModel::Sources sources()
    {
        return {
            .library = library.pool(),
            .settings = settings,
            .appState = appState,
            .prompts = prompts,
            .projects = projects,
            .runActivity = runActivity,
            .hub = hub,
            .threadPool = pool,
            .clock = clock,
            .refreshClock = pacing,
            .timeZone = QTimeZone(QByteArrayLiteral("UTC")),
        };
    }

    // Lets the interval between computations pass: the next request computes at once.
    void letTheIntervalPass() { pacing.advance(DashboardViewModel::refreshInterval.count()); }

    // A run of the clock's day, `minutesAgo` before now.
    Run addRun(int minutesAgo, RunStatus status = RunStatus::succeeded)
    {
        DashboardLibrary::RunSpec spec;
        spec.startedAt = clock.now().addSecs(-60 * minutesAgo);
        spec.status = status;
        spec.promptID = library.researchPrompts.first().id;
        return library.addRun(spec);
    }
};
