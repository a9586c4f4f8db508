#pragma once

// The settings screen's collaborators for tests: a real encrypted library, settings over user
// defaults in memory, and recording stand-ins for the login item, the prompt sidebar, the trigger
// sounds, the file choosers and project packages.
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Storage/ProjectRepository.h"
#include "Utilities/LoginItem.h"
#include "Views/Projects/ProjectNavigation.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Settings/PackageTransfer.h"
#include "Views/Settings/SettingsViewModel.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingTriggerSounds.h"
#include "support/SeededLibrary.h"

#include <QMutex>
#include <QStringList>
#include <QThreadPool>

// A login item that records what it was asked and can be made to refuse.
class FakeLoginItem final : public LoginItem {
public:
    Expected<void, FileError> setEnabled(bool enabled) override
    {
        calls << enabled;
        if (refusal)
            return unexpected(FileError{*refusal});
        m_enabled = enabled;
        return {};
    }
    bool isEnabled() const override { return m_enabled; }

    QList<bool> calls;
    std::optional<QString> refusal;

private:
    bool m_enabled = false;
};

// A sidebar without a window that records "show", "hide" and "position <edge>" as the real manager
// would do them: showing and hiding store isPromptSidebarOpen; a panel exists once shown.
class RecordingPromptSidebar final : public PromptSidebarWindowManager {
public:
    explicit RecordingPromptSidebar(SettingsService &settings) : m_settings(settings) {}

    void show() override
    {
        calls << QStringLiteral("show");
        m_built = true;
        positionPanel();
        m_settings.set(&AppSettings::isPromptSidebarOpen, true);
    }
    void hide() override
    {
        calls << QStringLiteral("hide");
        m_settings.set(&AppSettings::isPromptSidebarOpen, false);
    }
    bool hasPanel() const override { return m_built; }
    void positionPanel() override
    {
        if (m_built)
            calls << QStringLiteral("position ") + rawValue(m_settings.settings().promptSidebarEdge);
    }

    QStringList calls;

private:
    SettingsService &m_settings;
    bool m_built = false;
};

// Project packages as scripted answers. Calls arrive on a worker thread; the import adds its
// projects to the library as the real one does.
class FakePackageTransfer final : public PackageTransfer {
public:
    explicit FakePackageTransfer(std::shared_ptr<DatabasePool> library) : m_library(std::move(library)) {}

    Expected<ExportNotes, QString> exportProject(const Project &project, const QString &path, bool snippets,
                                                 const Control &control) override
    {
        record(QStringLiteral("project %1 -> %2 snippets %3").arg(project.name, path).arg(snippets));
        if (during)
            during(control);
        if (exportFailure)
            return unexpected(*exportFailure);
        return exportNotes;
    }
    Expected<ExportNotes, QString> exportProjects(const QList<Project> &projects, const QString &path,
                                                  bool snippets, const Control &control) override
    {
        if (during)
            during(control);
        QStringList names;
        for (const Project &project : projects)
            names << project.name;
        record(QStringLiteral("projects %1 -> %2 snippets %3")
                   .arg(names.join(QLatin1Char(',')))
                   .arg(path)
                   .arg(snippets));
        if (exportFailure)
            return unexpected(*exportFailure);
        return exportNotes;
    }
    Expected<ImportSummary, QString> importPackage(const QString &path, const Control &control) override
    {
        record(QStringLiteral("import ") + path);
        if (during)
            during(control);
        if (control.cancellation.isCancelled())
            return unexpected(QStringLiteral("The operation was cancelled."));
        if (importFailure)
            return unexpected(*importFailure);
        for (const ImportedProject &result : importResult.projects) {
            if (auto saved = ProjectRepository(m_library).saveProject(result.project); !saved)
                return unexpected(saved.error().description());
        }
        return importResult;
    }

    QStringList calls() const
    {
        QMutexLocker locker(&m_mutex);
        return m_calls;
    }

    // Runs on the worker inside each call, before its answer: to tell progress, or wait.
    std::function<void(const Control &)> during;
    std::optional<QString> exportFailure;
    ExportNotes exportNotes;
    std::optional<QString> importFailure;
    ImportSummary importResult;

private:
    void record(const QString &call)
    {
        QMutexLocker locker(&m_mutex);
        m_calls << call;
    }

    std::shared_ptr<DatabasePool> m_library;
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Desktop notifications, recorded.
class RecordingNotificationCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &request) override { added.append(request); }

    QList<UserNotificationRequest> added;
};

// The main window's navigation, which the settings screen never moves.
class StillNavigation final : public ProjectNavigation {
public:
    bool showsProject(const QUuid &) const override { return false; }
    void showAllPromptsWithoutSelection() override {}
};

struct SettingsFixture {
    SettingsFixture() = default;
    // Settings read from `record`, stored under the settings key as an earlier launch left it.
    explicit SettingsFixture(const QByteArray &record) : store(storeHolding(record)) {}

    static InMemorySettingsStore storeHolding(const QByteArray &record)
    {
        InMemorySettingsStore holding;
        holding.preset(SettingsService::key(), record);
        return holding;
    }

    SeededLibrary library;
    InMemorySettingsStore store;
    SettingsService settings{store};
    FakeLoginItem loginItem;
    RecordingPromptSidebar sidebar{settings};
    RecordingTriggerSounds sounds;
    FakeFileSelectionPanel files;
    FakePackageTransfer packages{library.pool()};
    NotificationHub hub;
    StillNavigation navigation;
    ProjectsViewModel projects{library.projectRepository(), hub, navigation};
    RecordingNotificationCenter notifications;
    TransferOutcomes outcomes;
    QThreadPool workers;
    PromptSaveWriter promptSaves{library.promptRepository()};

    SettingsViewModel::Sources sources()
    {
        return {
            .settings = settings,
            .library = library.pool(),
            .loginItem = loginItem,
            .promptSidebar = sidebar,
            .sounds = sounds,
            .fileSelection = files,
            .packages = packages,
            .workers = workers,
            .projects = projects,
            .hub = hub,
            .notifications = notifications,
            .outcomes = outcomes,
            .promptSaves = promptSaves,
        };
    }

    // Writes of the settings record so far.
    qsizetype saves() const { return store.writes().size(); }
};
