#pragma once

// The sidebar's world for a test: the prompt screens' fixture (real navigation state, settings,
// projects and prompts models over the seeded library), a guided demo that logs the hooks the
// sidebar and the project sheet call, and a watcher that logs what the switch does.
#include "PromptLibraryFixture.h"
#include "Views/Contracts/FolderWatcherControl.h"

class HookLoggingGuidedDemo final : public GuidedDemoManager {
public:
    HookLoggingGuidedDemo(SettingsStore &defaults, QStringList &log) : GuidedDemoManager(defaults), m_log(log)
    {
    }

    std::optional<GuidedDemoStep> currentStep() const override { return step; }
    void handleNewProjectRequested() override { m_log.append(QStringLiteral("demo.newProjectRequested")); }
    void handleProjectNameEdited() override { m_log.append(QStringLiteral("demo.projectNameEdited")); }
    void handleProjectCreated(const Project &project) override
    {
        m_log.append(QStringLiteral("demo.projectCreated ") + project.name);
    }
    void skip() override { m_log.append(QStringLiteral("demo.skip")); }

    std::optional<GuidedDemoStep> step;

private:
    QStringList &m_log;
};

class LoggingFolderWatcher final : public FolderWatcherControl {
public:
    explicit LoggingFolderWatcher(QStringList &log) : m_log(log) {}
    void reload() override { m_log.append(QStringLiteral("watcher.reload")); }
    void stop() override { m_log.append(QStringLiteral("watcher.stop")); }

private:
    QStringList &m_log;
};

struct SidebarFixture : PromptLibraryFixture {
    SidebarFixture()
    {
        QObject::connect(&appState, &AppState::sidebarSelectionChanged, &appState,
                         [this](const SidebarSection &section) {
                             log.append(QStringLiteral("selection ") +
                                        (section.isProject() ? projects.projectName(section.projectID())
                                                             : QString::number(int(section.kind()))));
                         });
    }

    std::optional<Project> storedProject(const QUuid &id) const
    {
        auto read = library.projectRepository().fetchProject(id);
        return read ? *read : std::nullopt;
    }

    // Every later write of a project fails, as a full disk or a locked file would.
    bool breakProjectWrites() const
    {
        return library.exec(QStringLiteral(
                   "CREATE TRIGGER refuse_project_update BEFORE UPDATE ON projects BEGIN SELECT RAISE(FAIL, "
                   "'disk I/O error'); END")) &&
               library.exec(QStringLiteral(
                   "CREATE TRIGGER refuse_project_insert BEFORE INSERT ON projects BEGIN SELECT RAISE(FAIL, "
                   "'disk I/O error'); END"));
    }

    QStringList log;
    HookLoggingGuidedDemo demo{defaults, log};
    LoggingFolderWatcher watcher{log};
};
