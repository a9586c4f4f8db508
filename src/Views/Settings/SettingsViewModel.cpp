/*
 * Holds the state behind the settings screen and carries out its actions, reporting changes
 * through signals. Simple settings go straight to the settings service. An export or import first
 * asks for a file, then runs on a worker pool through runPackageTransfer; project exports also
 * wait for pending prompt saves. The shared outcomes object marks a transfer's beginning and end,
 * and isTransferRunning is checked before a new one is offered. Results return through a watcher
 * as an alert here or, once this model is gone, as a kept outcome. One alert is current at a time,
 * with kept ones queued behind it.
 */
#include "Views/Settings/SettingsViewModel.h"

#include "Models/AIBackend.h"
#include "Services/Library/PromptSaveWriter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarEdgeChange.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Sound/TriggerSoundSource.h"
#include "Storage/ProjectRepository.h"
#include "Storage/RunRepository.h"
#include "Utilities/AppLog.h"
#include "Utilities/Clock.h"
#include "Utilities/FileSelectionPanel.h"
#include "Utilities/LoginItem.h"
#include "Utilities/UuidText.h"
#include "Views/Projects/ProjectsViewModel.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QLocale>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Messages name the file without its folder: "/home/me/notes.zip" becomes "notes.zip".
QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Shared by the single-project and all-projects exports, which differ only in the suggested name.
FileSelectionPanel::SaveConfiguration packageSaveConfiguration(const QString &suggestedName)
{
    return {QStringLiteral("Export Project Package"), suggestedName, QStringLiteral("zip"),
            QStringLiteral("ZIP archives (*.zip)")};
}

} // namespace

SettingsViewModel::SettingsViewModel(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // The services' signals are passed on as this model's own, so the views need to connect to the
    // model alone.
    connect(&*m_sources.settings, &SettingsService::settingsChanged, this,
            &SettingsViewModel::settingsChanged);
    m_sources.outcomes->setScreen(this);
    connect(&*m_sources.outcomes, &TransferOutcomes::kept, this, &SettingsViewModel::showKeptOutcomes);
    connect(&*m_sources.outcomes, &TransferOutcomes::runningChanged, this,
            &SettingsViewModel::transferRunningChanged);
    connect(&*m_sources.outcomes, &TransferOutcomes::progressChanged, this,
            &SettingsViewModel::transferProgressChanged);
}

SettingsViewModel::~SettingsViewModel() = default;

// --- The frame

void SettingsViewModel::setSelectedTab(SettingsTab tab)
{
    // Setting the same tab again emits nothing, so a page is not rebuilt for a click on the tab
    // already shown.
    if (tab == m_selectedTab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged(tab);
}

void SettingsViewModel::setSelectedExportProjectID(const std::optional<QUuid> &id)
{
    if (id == m_selectedExportProjectID)
        return;
    m_selectedExportProjectID = id;
    Q_EMIT selectedExportProjectIDChanged();
}

void SettingsViewModel::setIncludeSnippetsInExport(bool include)
{
    if (include == m_includeSnippetsInExport)
        return;
    m_includeSnippetsInExport = include;
    Q_EMIT includeSnippetsInExportChanged(include);
}

// Clears the current alert and moves the oldest waiting one into its place. With A shown and B and
// C waiting, B becomes current and C still waits. One signal covers both steps, so the view goes
// from A to B directly; when nothing waits, the signal tells it that there is no alert.
void SettingsViewModel::dismissAlert()
{
    if (!m_exportAlert)
        return;
    m_exportAlert.reset();
    if (!m_waitingAlerts.isEmpty())
        m_exportAlert = m_waitingAlerts.takeFirst();
    Q_EMIT exportAlertChanged();
}

// Queues the outcomes taken from the shared object in their given order, then shows the first if
// no alert is current. Otherwise they wait for dismissAlert. It runs when the screen is shown and
// when an outcome is kept while this model exists.
void SettingsViewModel::showKeptOutcomes()
{
    for (const TransferOutcomes::Outcome &outcome : m_sources.outcomes->take())
        m_waitingAlerts.append(ExportAlert::make(outcome.title, outcome.message, outcome.failure));
    if (m_exportAlert || m_waitingAlerts.isEmpty())
        return;
    m_exportAlert = m_waitingAlerts.takeFirst();
    Q_EMIT exportAlertChanged();
}

// Replaces the current alert at once, without touching m_waitingAlerts: an outcome of this screen
// goes ahead of the kept ones, which follow as alerts are dismissed.
void SettingsViewModel::showAlert(const QString &title, const QString &message)
{
    m_exportAlert = ExportAlert::make(title, message);
    Q_EMIT exportAlertChanged();
}

// As showAlert, but with the failure flag set, which gives the message box its warning icon.
void SettingsViewModel::showFailure(const QString &title, const QString &message)
{
    m_exportAlert = ExportAlert::make(title, message, true);
    Q_EMIT exportAlertChanged();
}

// Reads the projects again and then repairs the selection against the new list. A selection still
// listed is kept; otherwise the first project is chosen, or none if the list is empty. With C
// selected and only A and B read back, A becomes selected. The list signal goes out before any
// selection signal, so listeners already see the projects the selection refers to.
void SettingsViewModel::reloadExportProjects()
{
    auto projects = ProjectRepository(m_sources.library).fetchProjects();
    // A failed read counts as an empty list, so a single-project selection is cleared as well.
    m_exportProjects = projects ? std::move(*projects) : QList<Project>();
    Q_EMIT exportProjectsChanged();

    // The "all projects" choice is a special id rather than a listed project, so it has to be let
    // through before the search below, which would replace it.
    if (m_selectedExportProjectID == everyProjectExportID())
        return;
    const auto listed = [&](const QUuid &id) {
        return std::any_of(m_exportProjects.cbegin(), m_exportProjects.cend(),
                           [&](const Project &project) { return project.id == id; });
    };
    if (m_selectedExportProjectID && listed(*m_selectedExportProjectID))
        return;
    setSelectedExportProjectID(
        m_exportProjects.isEmpty() ? std::nullopt : std::optional<QUuid>(m_exportProjects.first().id));
}

// --- General

const AppSettings &SettingsViewModel::settings() const
{
    return m_sources.settings->settings();
}

// Stores the choice first and then registers the login item. If that fails, the earlier value is
// stored again: switching from off to on ends at off, with an alert giving the reason.
void SettingsViewModel::setLaunchAtLogin(bool enabled)
{
    // Taken by value before the write, as settings() returns a reference to the service's current
    // values.
    const bool previous = settings().launchAtLogin;
    m_sources.settings->set(&AppSettings::launchAtLogin, enabled);
    const auto registered = m_sources.loginItem->setEnabled(enabled);
    if (registered)
        return;
    m_sources.settings->set(&AppSettings::launchAtLogin, previous);
    showFailure(QStringLiteral("Launch at Login Failed"), registered.error().description());
}

void SettingsViewModel::setNotifyOnAutonomousWorkflowFailures(bool notify)
{
    m_sources.settings->set(&AppSettings::notifyOnAutonomousWorkflowFailures, notify);
}

// Only shows or hides the sidebar through its window manager; no setting is written here.
void SettingsViewModel::setKeepPromptSidebarOpen(bool open)
{
    if (open)
        m_sources.promptSidebar->show();
    else
        m_sources.promptSidebar->hide();
}

void SettingsViewModel::setPromptSidebarEdge(PromptSidebarEdge edge)
{
    changePromptSidebarEdge(*m_sources.settings, *m_sources.promptSidebar, edge);
}

// The value goes through the field's own range before it is stored, so the limits are kept with
// AppSettings and not repeated here. The other numeric setters do the same.
void SettingsViewModel::setGlobalConcurrency(qint64 value)
{
    m_sources.settings->set(&AppSettings::globalConcurrency,
                            AppSettings::range(&AppSettings::globalConcurrency).stored(value));
}

void SettingsViewModel::setMaxRunsPerMinute(qint64 value)
{
    m_sources.settings->set(&AppSettings::maxRunsPerMinute,
                            AppSettings::range(&AppSettings::maxRunsPerMinute).stored(value));
}

void SettingsViewModel::setChainedPromptExecutionEnabled(bool enabled)
{
    m_sources.settings->set(&AppSettings::chainedPromptExecutionEnabled, enabled);
}

void SettingsViewModel::setMaximumChainDepth(qint64 depth)
{
    m_sources.settings->set(&AppSettings::maximumChainDepth,
                            AppSettings::range(&AppSettings::maximumChainDepth).stored(depth));
}

// Maps a sound to the AppSettings member that switches it, so one setter can serve them all. The
// errored case leaves the switch and shares the final return, which gives the function a result on
// every path.
bool AppSettings::*SettingsViewModel::triggerSoundField(TriggerSound sound)
{
    switch (sound) {
    case TriggerSound::started:
        return &AppSettings::triggerStartSoundEnabled;
    case TriggerSound::completed:
        return &AppSettings::triggerCompleteSoundEnabled;
    case TriggerSound::errored:
        break;
    }
    return &AppSettings::triggerErrorSoundEnabled;
}

void SettingsViewModel::setTriggerSoundEnabled(TriggerSound sound, bool enabled)
{
    m_sources.settings->set(triggerSoundField(sound), enabled);
}

void SettingsViewModel::playSampleSound(TriggerSound sound)
{
    m_sources.sounds->play(sound);
}

// Converts the stored seconds to the minutes the screen shows, using the same range object that
// setDefaultTimeoutMinutes uses for the way back. Keep the two directions paired: the field itself
// is in seconds.
qint64 SettingsViewModel::defaultTimeoutMinutes(qint64 seconds)
{
    return AppSettings::range(&AppSettings::defaultTimeoutSeconds).shown(seconds);
}

qint64 SettingsViewModel::defaultTimeoutMinutes() const
{
    return defaultTimeoutMinutes(settings().defaultTimeoutSeconds);
}

void SettingsViewModel::setDefaultTimeoutMinutes(qint64 minutes)
{
    m_sources.settings->set(&AppSettings::defaultTimeoutSeconds,
                            AppSettings::range(&AppSettings::defaultTimeoutSeconds).stored(minutes));
}

void SettingsViewModel::commitShownSettings()
{
    m_sources.settings->saveCorrections();
}

// Reads typed minutes by the rules of the given locale, ignoring spaces around them: " 15 " stores
// 15 minutes. Empty text or letters return false and leave the setting as it was. True means that
// the text was a number; the value stored is what the setting's range makes of it.
bool SettingsViewModel::commitDefaultTimeoutText(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const qint64 minutes = locale.toLongLong(text.trimmed(), &ok);
    if (!ok)
        return false;
    setDefaultTimeoutMinutes(minutes);
    return true;
}

QString SettingsViewModel::defaultTimeoutFloorsText()
{
    // The defaults are in seconds and the division drops any remainder: 600 would read as 10
    // minutes, 90 as 1.
    return QStringLiteral("Runs get at least %1 minutes for command-line tools, %2 for HTTP APIs. A "
                          "profile's own timeout is used as it is set.")
        .arg(defaultTimeoutSeconds(AIBackend::claudeCLI) / 60)
        .arg(defaultTimeoutSeconds(AIBackend::openAICompatibleAPI) / 60);
}

// --- Storage

void SettingsViewModel::setHistoryRetentionDays(qint64 days)
{
    m_sources.settings->set(&AppSettings::historyRetentionDays,
                            AppSettings::range(&AppSettings::historyRetentionDays).stored(days));
}

QString SettingsViewModel::outputDirectoryText(const std::optional<QString> &folder)
{
    // No folder is a valid choice with its own meaning, so it gets words instead of an empty text.
    return folder ? *folder : QStringLiteral("Next to input file");
}

void SettingsViewModel::chooseDefaultOutputDirectory()
{
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Output Folder");
    configuration.canChooseDirectories = true;
    // A missing or blank folder leaves the chooser's starting directory unset.
    const QString stored = settings().defaultOutputDirectory.value_or(QString()).trimmed();
    if (!stored.isEmpty())
        configuration.startingDirectory = stored;
    // The answer belongs to the settings, not to this screen: it is stored even if the screen was
    // closed while the chooser was open.
    SettingsService *service = &*m_sources.settings;
    // The service is both the context object and the captured pointer, so the callback does not
    // depend on this model. An empty answer leaves the stored folder alone; removing it is the
    // work of clearDefaultOutputDirectory.
    m_sources.fileSelection->chooseURLs(configuration, service, [service](const QStringList &paths) {
        if (!paths.isEmpty())
            service->set(&AppSettings::defaultOutputDirectory, std::optional<QString>(paths.first()));
    });
}

void SettingsViewModel::clearDefaultOutputDirectory()
{
    // An empty optional, not an empty string, is what outputDirectoryText shows as "Next to input
    // file".
    m_sources.settings->set(&AppSettings::defaultOutputDirectory, std::optional<QString>());
}

// Deletes runs older than the stored retention period, counted from the injected clock's present
// time. Success says nothing; a failure is both logged and shown.
void SettingsViewModel::purgeOldRuns()
{
    const Clock &clock = *m_sources.clock;
    const auto purged =
        RunRepository(m_sources.library).deleteRunsOlderThan(settings().historyRetentionDays, clock.now());
    if (purged)
        return;
    AppLog::error(AppLog::storage(), "Purging old runs failed: %1", purged.error().description());
    showFailure(QStringLiteral("Purge Failed"), purged.error().description());
}

// --- Transfer

QString SettingsViewModel::sanitizedPackageFileName(const QString &projectName)
{
    // The result has no extension: exportSelectedProject appends ".zip" for the save panel.
    return ProjectPackageService::packageFolderName(projectName);
}

// Gives the picker a definite id in every case. A selection is returned as it is, even if it is
// not in the list; without one the first project stands in. With no projects either, a newly made
// id is returned, which matches no entry. The model's own selection is not changed.
QUuid SettingsViewModel::pickerSelection(const QList<Project> &projects, const std::optional<QUuid> &selected)
{
    if (selected)
        return *selected;
    if (!projects.isEmpty())
        return projects.first().id;
    return QUuid::createUuid();
}

// Tells assistive technology the selection in words. The "all projects" id is tested first because
// no listed project carries it. An id that is not in the list ends at the same texts as no
// selection: "No projects" for an empty list, otherwise "No project selected".
QString SettingsViewModel::pickerAccessibilityValue(const QList<Project> &projects,
                                                    const std::optional<QUuid> &selected)
{
    if (selected == everyProjectExportID())
        return QStringLiteral("All Projects");
    if (selected) {
        for (const Project &project : projects) {
            if (project.id == *selected)
                return shownProjectName(project.name);
        }
    }
    return projects.isEmpty() ? QStringLiteral("No projects") : QStringLiteral("No project selected");
}

QString SettingsViewModel::shownProjectName(const QString &name)
{
    return ProjectPackageService::shownText(name);
}

// Returns text to append to a finished sentence, so each note brings its own leading line break
// and no notes give an empty string. With 9 notes, 6 are written out and the last line counts the
// other 3.
QString SettingsViewModel::exportNotesText(const PackageTransfer::ExportNotes &notes)
{
    // A long list is cut so that the alert stays on the screen.
    constexpr qsizetype shownNotes = 6;
    QString text;
    for (qsizetype i = 0; i < notes.size() && i < shownNotes; ++i)
        text += u'\n' + notes.at(i);
    if (notes.size() > shownNotes)
        text += QStringLiteral("\n%1 more attachments changed after they were attached.")
                    .arg(notes.size() - shownNotes);
    return text;
}

// Builds the import alert in a fixed order: totals, skipped count, projects that were merged,
// renamed or skipped, the temporary-library warning, and finally the changes made to profiles and
// prompts. A single project is named; other counts, zero included, read as "0 projects" or "3
// projects".
QString SettingsViewModel::importSummary(const PackageTransfer::ImportSummary &summary)
{
    // The name comes from the package: escaped and kept short, as every text of it in an alert.
    const QString projects = summary.projects.size() == 1
                                 ? shownProjectName(summary.projects.first().project.name)
                                 : QString::number(summary.projects.size()) + QStringLiteral(" projects");
    QString text = QStringLiteral("Imported %1 with %2 prompts, %3 AI profiles, %4 disabled triggers, "
                                  "%5 attachments, and %6 snippets.")
                       .arg(projects)
                       .arg(summary.totalPromptCount())
                       .arg(summary.totalProfileCount())
                       .arg(summary.totalTriggerCount())
                       .arg(summary.totalAttachmentCount())
                       .arg(summary.totalSnippetCount());
    if (summary.skippedProjectCount != 0)
        text += QStringLiteral(" Skipped %1 duplicate projects.").arg(summary.skippedProjectCount);
    // Every project that did not come in as itself, by name: nothing of a package is left out
    // unsaid. A very long list is cut so that the alert stays on the screen.
    QStringList arrivals;
    // A merge is tested first, so a merged project gets one line even if its name differs too. A
    // project that arrived under its own name, or with no packaged name recorded, adds no line, as
    // the totals cover it.
    for (const PackageTransfer::ImportedProject &result : summary.projects) {
        if (result.merged)
            arrivals.append(QStringLiteral("Added %1 prompts to the existing project %2, which held %3 "
                                           "of the package's prompts already.")
                                .arg(result.promptCount)
                                .arg(shownProjectName(result.project.name))
                                .arg(result.heldPromptCount));
        else if (!result.packagedName.isEmpty() && result.packagedName != result.project.name)
            arrivals.append(
                QStringLiteral("Imported the project %1 as %2 with %3 prompts.")
                    .arg(shownProjectName(result.packagedName), shownProjectName(result.project.name))
                    .arg(result.promptCount));
    }
    // Skipped projects join the same list, so they share its limit and come after the merged and
    // renamed ones.
    for (const ProjectPackageSkippedProject &skipped : summary.skippedProjects)
        arrivals.append(QStringLiteral("Skipped the project %1: the existing project of that name holds its "
                                       "%2 prompts already.")
                            .arg(shownProjectName(skipped.name))
                            .arg(skipped.heldPromptCount));
    // With 15 entries, 12 are written out and the last line counts the remaining 3.
    constexpr qsizetype shownArrivals = 12;
    for (qsizetype i = 0; i < arrivals.size() && i < shownArrivals; ++i)
        text += u'\n' + arrivals.at(i);
    if (arrivals.size() > shownArrivals)
        text += QStringLiteral("\nMerged, renamed or skipped %1 more projects.")
                    .arg(arrivals.size() - shownArrivals);
    if (summary.intoTemporaryLibrary)
        text += QStringLiteral("\nThis library is temporary: what was imported, its attachments included, "
                               "is gone when Vellumcraft quits.");
    // What the package asked for and did not get; a long list is cut so that the alert stays small.
    const QStringList notes = summary.changeNotes();
    constexpr qsizetype shownNotes = 6;
    for (qsizetype i = 0; i < notes.size() && i < shownNotes; ++i)
        text += u'\n' + notes.at(i);
    if (notes.size() > shownNotes)
        text += QStringLiteral("\nChanged %1 more profiles and prompts.").arg(notes.size() - shownNotes);
    return text;
}

// Turns a worker's progress into a label and a share in thousandths: 512 of 2048 gives 250. The
// share stays between 0 and 1000 even if more is done than was announced. A total of zero gives
// -1, meaning that no share is known, which also avoids a division by zero.
SettingsViewModel::TransferProgress SettingsViewModel::progressShown(const PackageProgress &progress)
{
    const int permille =
        progress.total > 0 ? int(std::clamp<qint64>(progress.done * 1000 / progress.total, 0, 1000)) : -1;
    switch (progress.step) {
    case PackageProgress::Step::reading:
        return {QStringLiteral("Reading the library…"), permille};
    case PackageProgress::Step::packing:
        return {QStringLiteral("Writing the package…"), permille};
    case PackageProgress::Step::unpacking:
        return {QStringLiteral("Unpacking the package…"), permille};
    case PackageProgress::Step::copying:
        return {QStringLiteral("Copying attachments…"), permille};
    case PackageProgress::Step::storing:
        // Storing reports no share, whatever counts come with the step.
        return {QStringLiteral("Adding the projects to the library…"), -1};
    }
    return {};
}

// Only asks for the stop. The transfer is over when its worker returns, and the finished handler
// in runPackageTransfer then decides which outcome is told.
void SettingsViewModel::cancelTransfer()
{
    m_sources.outcomes->cancel();
}

// For work that reports no progress and cannot be cancelled, such as the run history export. It
// drops the control argument and passes no cancelled outcome, which makes runPackageTransfer begin
// without a progress display. The end is told in the same way as a package transfer's.
template <class Result>
void SettingsViewModel::runOnWorker(std::function<Result()> work,
                                    std::function<TransferEnd(const Result &)> end,
                                    std::function<void(const Result &)> onScreen, bool changesLibrary)
{
    runPackageTransfer<Result>([work = std::move(work)](const PackageTransfer::Control &) { return work(); },
                               std::move(end), std::nullopt, std::move(onScreen), changesLibrary);
}

// Runs `work` on the pool and tells its end on the GUI thread. `work` and `end` may run after this
// model is gone, so they must not capture it; `onScreen` is called only while the model exists and
// may. Passing `cancelled` turns progress on and supplies the outcome for a stop the user asked
// for. `changesLibrary` makes a success refresh the rest of the app.
template <class Result>
void SettingsViewModel::runPackageTransfer(std::function<Result(const PackageTransfer::Control &)> work,
                                           std::function<TransferEnd(const Result &)> end,
                                           std::optional<TransferEnd> cancelled,
                                           std::function<void(const Result &)> onScreen, bool changesLibrary)
{
    // Owned by the pool, which outlives the screen: closing the settings window while a package
    // is imported must not make the import end unseen. Only what outlives the model is captured.
    auto *watcher = new QFutureWatcher<Result>(&*m_sources.workers);
    // These pointers turn null when their objects are deleted, so the finished handler can test
    // what is still there after a long transfer.
    const QPointer<SettingsViewModel> model(this);
    const QPointer<ProjectsViewModel> projects(&*m_sources.projects);
    const QPointer<NotificationHub> hub(&*m_sources.hub);
    const QPointer<UserNotificationCenter> notifications(&*m_sources.notifications);
    const QPointer<TransferOutcomes> outcomes(&*m_sources.outcomes);
    // The worker, the outcomes object and the finished handler each get its cancellation token;
    // this is how a cancel request reaches running work and is recognised at the end.
    PackageTransfer::Control control;
    std::optional<TransferProgress> starting;
    if (cancelled) {
        starting = TransferProgress{QStringLiteral("Starting…"), -1};
        // Told on the worker; handed to the GUI thread through the watcher, which lives until the
        // work has ended, and only when what is shown changes: thousands of entries make a
        // thousand notices at most. Kept where a settings screen opened later finds it too.
        auto shown = std::make_shared<std::optional<TransferProgress>>();
        // The last notice is held through a shared pointer because this function is copied along
        // with the control, and the copies must compare against the same value. Steps 1 and 2 of
        // 10000 both come to 0 thousandths, so the second is dropped here on the worker.
        control.progress = [watcher, outcomes, shown](const PackageProgress &progress) {
            const TransferProgress now = progressShown(progress);
            if (*shown == now)
                return;
            *shown = now;
            QMetaObject::invokeMethod(
                watcher,
                [outcomes, now] {
                    if (outcomes)
                        outcomes->setProgress(now);
                },
                Qt::QueuedConnection);
        };
    }
    // The progress comes first: its Cancel button is there to take the keyboard from the button
    // that started the transfer before that button is turned off.
    m_sources.outcomes->begin(starting, control.cancellation);
    connect(watcher, &QFutureWatcher<Result>::finished, watcher,
            [watcher, model, projects, hub, notifications, outcomes, changesLibrary, end = std::move(end),
             cancelled = std::move(cancelled), cancellation = control.cancellation,
             onScreen = std::move(onScreen)] {
                // Deleted later, not now: this runs inside the watcher's own signal, and `result`
                // below refers to what the watcher holds.
                watcher->deleteLater();
                const Result &result = watcher->result();
                TransferEnd told = end(result);
                // A cancel request replaces only a failure. If the work finished before it noticed
                // the request, its success is told, since the file or the import is really there.
                // A token cancelled for another reason keeps the failure's own text.
                if (told.failure && cancelled && cancellation.isCancelled() &&
                    cancellation.reason() == CancellationToken::Reason::requested)
                    told = *cancelled;
                // Done whether or not the settings screen is still open, because the project list
                // and the prompts shown elsewhere have changed too.
                if (changesLibrary && !told.failure) {
                    if (projects)
                        projects->reloadProjects();
                    if (hub)
                        hub->post(NotificationHub::promptsDidChange);
                }
                // The transfer is ended before its outcome is told, so the alert does not appear
                // over a transfer still marked as running.
                if (outcomes)
                    outcomes->end();
                if (model) {
                    // Runs before the alert, so the screen behind it already shows the result,
                    // such as an imported project being selected.
                    if (onScreen)
                        onScreen(result);
                    if (told.failure)
                        model->showFailure(told.title, told.message);
                    else
                        model->showAlert(told.title, told.message);
                } else if (const bool shown =
                               outcomes && outcomes->keep({told.title, told.message, told.failure});
                           !shown && notifications) {
                    // Kept for the next settings screen, and told now, as the user may never open one.
                    UserNotificationRequest request;
                    // New for each notification, so two outcomes never share an identifier.
                    request.identifier =
                        QStringLiteral("package-transfer-") + UuidText::format(UuidText::generate());
                    request.title = told.title;
                    request.body = told.message;
                    notifications->add(request);
                }
            });
    // Started last: the finished handler is connected by now, so even work that ends at once is
    // noticed, and begin has already marked the transfer as running.
    watcher->setFuture(QtConcurrent::run(&m_sources.workers.get(),
                                         [work = std::move(work), control] { return work(control); }));
}

// Exports the selected project, or hands over to exportEveryProject for the "all projects" choice.
// Three waits may follow one another: the save panel, pending prompt saves and the worker. What a
// later stage needs is therefore copied into its callback instead of being read from the model
// again.
void SettingsViewModel::exportSelectedProject()
{
    if (isTransferRunning())
        return;
    // The list may be old by now. Reading it again keeps a deleted project from being exported and
    // brings in a changed name.
    reloadExportProjects();
    if (m_selectedExportProjectID == everyProjectExportID()) {
        exportEveryProject();
        return;
    }
    const auto chosen =
        std::find_if(m_exportProjects.cbegin(), m_exportProjects.cend(), [&](const Project &p) {
            // The selection may be empty, so it is tested before it is dereferenced.
            return m_selectedExportProjectID && p.id == *m_selectedExportProjectID;
        });
    if (chosen == m_exportProjects.cend()) {
        showAlert(QStringLiteral("No Project Selected"),
                  QStringLiteral("Choose a project before exporting."));
        return;
    }
    // A copy, because m_exportProjects can be reloaded while the save panel is open, which would
    // leave the iterator dangling.
    const Project project = *chosen;
    m_sources.fileSelection->chooseSaveURL(
        packageSaveConfiguration(sanitizedPackageFileName(project.name) + QStringLiteral(".zip")), this,
        [this, project](const QString &path) {
            // An empty path means that no file was chosen, so the export ends without a message.
            if (path.isEmpty())
                return;
            // The worker gets this pointer instead of the model, which may be deleted before the
            // work ends.
            PackageTransfer *packages = &*m_sources.packages;
            // Read when the file has been chosen and then fixed: changing the option while prompts
            // are being saved does not affect this export.
            const bool snippets = m_includeSnippetsInExport;
            exportOnceStored([this, packages, project, path, snippets] {
                using Outcome = Expected<PackageTransfer::ExportNotes, QString>;
                runPackageTransfer<Outcome>(
                    [packages, project, path, snippets](const PackageTransfer::Control &control) {
                        return packages->exportProject(project, path, snippets, control);
                    },
                    [name = shownProjectName(project.name), path](const Outcome &result) -> TransferEnd {
                        // Success carries the notes about attachments after the main sentence;
                        // failure passes on the service's own message with the failure flag set.
                        if (result)
                            return {QStringLiteral("Export Complete"),
                                    QStringLiteral("Saved %1 to %2.").arg(name, fileNameOf(path)) +
                                        exportNotesText(*result)};
                        return {QStringLiteral("Export Failed"), result.error(), true};
                    },
                    TransferEnd{QStringLiteral("Export Cancelled"),
                                QStringLiteral("Nothing was saved to %1.").arg(fileNameOf(path))});
            });
        });
}

// Exports the list as last loaded; exportSelectedProject has just reloaded it before calling here.
// From the save panel on, it follows the same stages as a single export, with a count in place of
// the name.
void SettingsViewModel::exportEveryProject()
{
    if (isTransferRunning())
        return;
    if (m_exportProjects.isEmpty()) {
        showAlert(QStringLiteral("No Projects"), QStringLiteral("Create a project before exporting."));
        return;
    }
    m_sources.fileSelection->chooseSaveURL(
        packageSaveConfiguration(QStringLiteral("all-projects.zip")), this, [this](const QString &path) {
            if (path.isEmpty())
                return;
            PackageTransfer *packages = &*m_sources.packages;
            // Copied when the file has been chosen, so the worker has a list of its own and a
            // later reload cannot change it.
            const QList<Project> projects = m_exportProjects;
            const bool snippets = m_includeSnippetsInExport;
            exportOnceStored([this, packages, projects, path, snippets] {
                using Outcome = Expected<PackageTransfer::ExportNotes, QString>;
                runPackageTransfer<Outcome>(
                    [packages, projects, path, snippets](const PackageTransfer::Control &control) {
                        return packages->exportProjects(projects, path, snippets, control);
                    },
                    [count = projects.size(), path](const Outcome &result) -> TransferEnd {
                        // The count is that of the list handed to the worker, not of the list the
                        // model holds when the export ends.
                        if (result)
                            return {
                                QStringLiteral("Export Complete"),
                                QStringLiteral("Saved %1 projects to %2.").arg(count).arg(fileNameOf(path)) +
                                    exportNotesText(*result)};
                        return {QStringLiteral("Export Failed"), result.error(), true};
                    },
                    TransferEnd{QStringLiteral("Export Cancelled"),
                                QStringLiteral("Nothing was saved to %1.").arg(fileNameOf(path))});
            });
        });
}

// Holds an export back until pending prompt edits are stored, so the package contains what the
// user last typed. `start` is run at most once: not if another transfer is running by then, and
// not if a save failed. The failed edit is then reported instead.
void SettingsViewModel::exportOnceStored(std::function<void()> start)
{
    m_sources.promptSaves->whenEveryStored(
        this, [this, start = std::move(start)](const PromptSaveWriter::FailedSaves &failed) {
            // A transfer may have begun meanwhile.
            if (isTransferRunning())
                return;
            if (!failed.isEmpty()) {
                showFailure(QStringLiteral("Export Failed"),
                            QStringLiteral("The latest edit of a prompt could not be stored, so the package "
                                           "would hold an older copy: ") +
                                failed.cbegin().value());
                // One failed save stops the whole export, and the message quotes the first failure
                // in the collection.
                return;
            }
            start();
        });
}

// Writes the run history to a CSV file on a worker. Unlike the project exports, it does not wait
// for prompt saves, and it passes no cancelled outcome, so it shows no progress.
void SettingsViewModel::exportRunHistoryCSV()
{
    if (isTransferRunning())
        return;
    const FileSelectionPanel::SaveConfiguration configuration{
        QStringLiteral("Export Run History"), QStringLiteral("run-history.csv"), QStringLiteral("csv"),
        QStringLiteral("CSV files (*.csv)")};
    m_sources.fileSelection->chooseSaveURL(configuration, this, [this](const QString &path) {
        // A transfer may have begun while the chooser was open.
        if (path.isEmpty() || isTransferRunning())
            return;
        // The whole history can be hundreds of megabytes: it is read on a reader connection and
        // written on a worker, and the end is told as a package transfer's is.
        const RunRepository runs(m_sources.library);
        runOnWorker<Expected<void, QString>>(
            [runs, path]() -> Expected<void, QString> {
                // The repository's error is reduced to its description here on the worker, so the
                // end function handles plain text, as it does for packages.
                auto written = runs.writeRunHistoryCSV(path);
                if (!written)
                    return unexpected(written.error().description());
                return {};
            },
            [path](const Expected<void, QString> &result) -> TransferEnd {
                if (result)
                    return {QStringLiteral("Export Complete"),
                            QStringLiteral("Saved run history to %1.").arg(fileNameOf(path))};
                return {QStringLiteral("Export Failed"), result.error(), true};
            });
    });
}

// Imports one package chosen by the user. The outcome is built from the worker's result alone, so
// it can be told even if this screen is closed; only the last callback touches the model, to bring
// its project list up to date.
void SettingsViewModel::importPackage()
{
    if (isTransferRunning())
        return;
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Vellumcraft Package");
    configuration.canChooseFiles = true;
    configuration.allowedContentTypes = QStringList{QStringLiteral("public.zip-archive")};
    m_sources.fileSelection->chooseURLs(configuration, this, [this](const QStringList &paths) {
        if (paths.isEmpty())
            return;
        PackageTransfer *packages = &*m_sources.packages;
        // Only the first path is imported if the chooser returns several.
        const QString path = paths.first();
        using Outcome = Expected<PackageTransfer::ImportSummary, QString>;
        runPackageTransfer<Outcome>(
            [packages, path](const PackageTransfer::Control &control) {
                return packages->importPackage(path, control);
            },
            [](const Outcome &result) -> TransferEnd {
                if (!result)
                    return {QStringLiteral("Import Failed"), result.error(), true};
                return {QStringLiteral("Import Complete"), importSummary(*result)};
            },
            TransferEnd{QStringLiteral("Import Cancelled"),
                        QStringLiteral("Nothing was imported; the library is as it was.")},
            [this](const Outcome &result) {
                if (!result)
                    return;
                // Reloaded first, so the picker's list already holds the imported project when it
                // is selected.
                reloadExportProjects();
                // The first imported project becomes the one to export. If every project in the
                // package was skipped, this list is empty and the selection stays as the reload
                // left it.
                if (!result->projects.isEmpty())
                    setSelectedExportProjectID(result->projects.first().project.id);
            },
            true);
    });
}
