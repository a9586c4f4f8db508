#pragma once

// The prompt screens' world for a test: the seeded encrypted library, the real navigation state,
// notification hub and projects model, the prompts model on that library, and a guided-demo
// manager whose step a test scripts. Everything the hub posts is kept in order.
#include "Backends/AIProfileAPIKeyStore.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/UuidText.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/SeededLibrary.h"

#include <QStringList>

#include <memory>

class NoSidebarWindow final : public PromptSidebarWindowManager {
public:
    void show() override {}
    void hide() override {}
};

// The project sheet's view of the navigation state, over the real one.
class StateNavigation final : public ProjectNavigation {
public:
    explicit StateNavigation(AppState &state) : m_state(state) {}
    bool showsProject(const QUuid &projectID) const override
    {
        return m_state.sidebarSelection() == SidebarSection::project(projectID);
    }
    void showAllPromptsWithoutSelection() override
    {
        m_state.setSidebarSelection(SidebarSection::Kind::allPrompts);
        m_state.setSelectedPromptID(QUuid());
    }

private:
    AppState &m_state;
};

// Answers the step a test sets and records the prompts reported as created.
class RecordingGuidedDemo final : public GuidedDemoManager {
public:
    using GuidedDemoManager::GuidedDemoManager;

    std::optional<GuidedDemoStep> currentStep() const override { return step; }
    void handlePromptCreated(const QUuid &promptID) override { createdPrompts.append(promptID); }

    std::optional<GuidedDemoStep> step;
    QList<QUuid> createdPrompts;
};

// A prompts model whose read of the stored copy before a save can be made to fail.
class PromptsModelUnderTest final : public PromptsViewModel {
public:
    using PromptsViewModel::PromptsViewModel;

    bool failStoredCopyRead = false;

protected:
    Expected<std::optional<Prompt>, DatabaseError> fetchStoredCopy(const QUuid &id) const override
    {
        if (failStoredCopyRead)
            return unexpected(DatabaseError::nestedAccess());
        return PromptsViewModel::fetchStoredCopy(id);
    }
};

struct PromptLibraryFixture {
    PromptLibraryFixture()
    {
        QObject::connect(
            &hub, &NotificationHub::posted, &hub, [this](const QString &name, const QUuid &object) {
                posted.append(name + QLatin1Char(' ') +
                              (object.isNull() ? QStringLiteral("-") : UuidText::format(object)));
            });
        projects.reloadProjects();
    }

    // "<name> <ID>" as the hub records it.
    static QString notice(const QString &name, const QUuid &id)
    {
        return name + QLatin1Char(' ') + UuidText::format(id);
    }

    std::optional<Prompt> stored(const QUuid &id) const
    {
        auto read = library.promptRepository().fetchPrompt(id);
        return read ? *read : std::nullopt;
    }

    SeededLibrary library;
    InMemorySettingsStore defaults;
    SettingsService settings{defaults};
    NoSidebarWindow sidebarWindow;
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState appState{settings, sidebarWindow, panels, windows};
    NotificationHub hub;
    InMemoryKeychainStore keychain;
    std::shared_ptr<AIProfileAPIKeyStore> apiKeys = std::make_shared<AIProfileAPIKeyStore>(keychain);
    AIProfileRepository profileRepository{library.pool(), apiKeys};
    // The prompt editors' writer, torn down (its saves stored) before the library goes.
    PromptSaveWriter promptSaves{library.promptRepository()};
    PromptsModelUnderTest prompts{library.promptRepository(),
                                  profileRepository,
                                  SearchService(library.pool()),
                                  promptSaves,
                                  appState,
                                  hub};
    StateNavigation navigation{appState};
    ProjectsViewModel projects{library.projectRepository(), hub, navigation};
    RecordingGuidedDemo guidedDemo{defaults};
    QStringList posted;
};
