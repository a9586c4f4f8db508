#pragma once

#include "Models/AppSettings.h"
#include "Models/Project.h"
#include "Services/Sound/TriggerSound.h"
#include "Utilities/Clock.h"
#include "Utilities/Part.h"
#include "Views/Settings/ExportAlert.h"
#include "Views/Settings/PackageTransfer.h"
#include "Views/Settings/SettingsTab.h"
#include "Views/Settings/TransferOutcomes.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>

class DatabasePool;
class FileSelectionPanel;
class LoginItem;
class NotificationHub;
class ProjectsViewModel;
class PromptSaveWriter;
class PromptSidebarWindowManager;
class QLocale;
class QThreadPool;
class SettingsService;
class TriggerSoundSource;
class UserNotificationCenter;

// The settings screen's state and every action of its tabs. Each control writes its one settings
// field through SettingsService::set (one change, one save); there is no Apply. The screen keeps
// only the tab shown, the Transfer tab's export choice and the outcome alert. GUI thread only;
// package exports and imports and the run-history export run on `workers` and report back here,
// or, once the model is gone, to `outcomes`, which the next settings screen shows, and as a
// desktop notification while no settings screen is open.
class SettingsViewModel : public QObject {
    Q_OBJECT

public:
    // Every part is required; the clock defaults to the wall clock.
    struct Sources {
        Part<SettingsService> settings;
        SharedPart<DatabasePool> library;
        Part<LoginItem> loginItem;
        Part<PromptSidebarWindowManager> promptSidebar;
        Part<TriggerSoundSource> sounds;
        Part<FileSelectionPanel> fileSelection;
        Part<PackageTransfer> packages;
        Part<QThreadPool> workers;
        // What "now" is for the purge.
        Part<const Clock> clock = Clock::system();
        // The main window's projects and the library's change notices: an import that added to the
        // library reloads the one and posts promptsDidChange on the other.
        Part<ProjectsViewModel> projects;
        Part<NotificationHub> hub;
        // Where the end of an export or import is told when the screen was closed before it ended:
        // kept for the next screen, and told as a notification while none is open.
        Part<UserNotificationCenter> notifications;
        Part<TransferOutcomes> outcomes;
        // The prompt editors' saves: an export starts once those handed over have landed.
        Part<PromptSaveWriter> promptSaves;
    };

    // Every part must outlive the model.
    explicit SettingsViewModel(Sources sources, QObject *parent = nullptr);
    ~SettingsViewModel() override;

    // --- The frame

    SettingsTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(SettingsTab tab);

    const QList<Project> &exportProjects() const { return m_exportProjects; }
    // A project's id, everyProjectExportID() for "All Projects", or none.
    const std::optional<QUuid> &selectedExportProjectID() const { return m_selectedExportProjectID; }
    void setSelectedExportProjectID(const std::optional<QUuid> &id);
    bool includeSnippetsInExport() const { return m_includeSnippetsInExport; }
    void setIncludeSnippetsInExport(bool include);

    const std::optional<ExportAlert> &exportAlert() const { return m_exportAlert; }
    // The alert was closed, whichever way; an outcome waiting behind it is shown next.
    void dismissAlert();
    // Shows the ends of transfers an earlier settings screen started, one alert each. The view
    // calls it as it is shown; while the model lives, each later one is shown as it comes.
    void showKeptOutcomes();

    // The "All Projects" choice: the all-zero identifier, which no project has.
    static QUuid everyProjectExportID() { return QUuid(); }

    // Reads every project by name. "All Projects" and a project still listed stay chosen; any
    // other choice becomes the first project, or none. A failed read lists nothing and says nothing.
    void reloadExportProjects();

    // --- General

    const AppSettings &settings() const;

    // Registers or removes the login item. When that fails the setting goes back to what it was
    // and the alert says why, so the switch never shows a registration that did not happen.
    void setLaunchAtLogin(bool enabled);
    void setNotifyOnAutonomousWorkflowFailures(bool notify);
    // Shows or hides the sidebar panel; the sidebar stores whether it is open, not this screen.
    void setKeepPromptSidebarOpen(bool open);
    void setPromptSidebarEdge(PromptSidebarEdge edge);
    void setGlobalConcurrency(qint64 value);
    void setMaxRunsPerMinute(qint64 value);
    void setChainedPromptExecutionEnabled(bool enabled);
    void setMaximumChainDepth(qint64 depth);
    // The settings field that turns `sound` on or off.
    static bool AppSettings::*triggerSoundField(TriggerSound sound);
    void setTriggerSoundEnabled(TriggerSound sound, bool enabled);
    // Restarts the sample from the beginning; nothing when the sound cannot be loaded.
    void playSampleSound(TriggerSound sound);

    // A control's value was committed as shown, unchanged: stores the record when the store does
    // not hold what the controls show (a stored value out of range), so re-typing it fixes it.
    void commitShownSettings();

    // The stored time-out in whole minutes, within 1…720.
    static qint64 defaultTimeoutMinutes(qint64 seconds);
    qint64 defaultTimeoutMinutes() const;
    // Stores `minutes` (limited to 1…720) as seconds.
    void setDefaultTimeoutMinutes(qint64 minutes);
    // The field's text committed: a whole number in `locale` is stored as above; anything else
    // changes nothing and gives false.
    bool commitDefaultTimeoutText(const QString &text, const QLocale &locale);
    // What the time-out field cannot say alone: a run is never given less than its backend's own
    // time-out, so a smaller value only shows.
    static QString defaultTimeoutFloorsText();

    // --- Storage

    void setHistoryRetentionDays(qint64 days);
    // The stored folder as stored, or "Next to input file".
    static QString outputDirectoryText(const std::optional<QString> &folder);
    // Asks for a folder and stores its plain path; the answer is stored even when the screen is
    // gone by then.
    void chooseDefaultOutputDirectory();
    void clearDefaultOutputDirectory();
    // Deletes the finished runs older than the retention period; a failure is reported.
    void purgeOldRuns();

    // --- Transfer

    // A project name as a file name stem: letters, marks, numbers, "-" and "_" kept, the rest
    // "-", dashes joined and trimmed, "project" when nothing is left.
    static QString sanitizedPackageFileName(const QString &projectName);
    // The project chooser's current item: the choice, else the first project, else an id that
    // matches no item.
    static QUuid pickerSelection(const QList<Project> &projects, const std::optional<QUuid> &selected);
    // A project as the chooser and the transfer messages name it: a name may have come from a
    // package, so it is escaped and cut as every text of one (an override in it shows as "\u202e").
    static QString shownProjectName(const QString &name);
    // What the chooser reports to assistive technology.
    static QString pickerAccessibilityValue(const QList<Project> &projects,
                                            const std::optional<QUuid> &selected);
    // The "Import Complete" message.
    static QString importSummary(const PackageTransfer::ImportSummary &summary);
    // The lines an export's alert adds for the attachments that changed after they were attached.
    static QString exportNotesText(const PackageTransfer::ExportNotes &notes);

    // Exports the chosen project, or every project for "All Projects", after reloading the list.
    void exportSelectedProject();
    void exportEveryProject();
    void exportRunHistoryCSV();
    void importPackage();
    // A package export or import, or the run-history export, is running on a worker: started by
    // this screen or by one closed since (TransferOutcomes), so that no second one starts beside it.
    bool isTransferRunning() const { return m_sources.outcomes->isRunning(); }

    // How far a package export or import has come: what it is doing and, when that can be
    // counted, how much of it is done (permille -1: not counted).
    using TransferProgress = TransferOutcomes::Progress;
    // Only while a package export or import runs.
    const std::optional<TransferProgress> &transferProgress() const { return m_sources.outcomes->progress(); }
    static TransferProgress progressShown(const PackageProgress &progress);
    // Stops the package export or import that runs: it ends as if it had not begun, and says so.
    void cancelTransfer();

Q_SIGNALS:
    void selectedTabChanged(SettingsTab tab);
    void exportProjectsChanged();
    void selectedExportProjectIDChanged();
    void includeSnippetsInExportChanged(bool include);
    void exportAlertChanged();
    void settingsChanged(const AppSettings &settings);
    void transferRunningChanged(bool running);
    void transferProgressChanged();

private:
    void showAlert(const QString &title, const QString &message);
    void showFailure(const QString &title, const QString &message);
    // How a package transfer ended, as the alert (or the notification) tells it.
    struct TransferEnd {
        QString title;
        QString message;
        bool failure = false;
    };
    // Calls `start` once every prompt save handed over so far has landed; an edit that could not be
    // stored ends the export as failed, as the package would hold an older copy of the prompt.
    void exportOnceStored(std::function<void()> start);
    // Runs `work` on a worker; `end` says how it ended. While the model lives, `onScreen` runs with
    // the result and the alert shows the end; once it is gone, a notification tells it. Either way
    // a transfer that `changesLibrary` and did not fail reloads the main window's projects.
    template <class Result>
    void runOnWorker(std::function<Result()> work, std::function<TransferEnd(const Result &)> end,
                     std::function<void(const Result &)> onScreen = {}, bool changesLibrary = false);
    // The same for a package transfer (with `cancelled`), which shows its progress and can be
    // cancelled; a cancelled one that ended as a failure is told as `cancelled`.
    template <class Result>
    void runPackageTransfer(std::function<Result(const PackageTransfer::Control &)> work,
                            std::function<TransferEnd(const Result &)> end,
                            std::optional<TransferEnd> cancelled,
                            std::function<void(const Result &)> onScreen = {}, bool changesLibrary = false);

    Sources m_sources;
    SettingsTab m_selectedTab = SettingsTab::general;
    QList<Project> m_exportProjects;
    std::optional<QUuid> m_selectedExportProjectID;
    bool m_includeSnippetsInExport = true;
    std::optional<ExportAlert> m_exportAlert;
    QList<ExportAlert> m_waitingAlerts;
};
