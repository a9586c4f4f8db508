// The service graph over a real library file with fakes for the desktop, and the launch and
// termination steps that run over it.
#include "App/AppDelegate.h"
#include "App/AppEnvironment.h"
#include "Backends/AIProfileAPIKeyStore.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Notifications/LibraryWriteNotice.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Notifications/WorkflowFailureNotificationService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/UuidText.h"
#include "Utilities/WrittenFiles.h"
#include "Views/Contracts/FolderWatcherControl.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/SeededLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Shows no window and only counts the calls, so a test can tell that the launch opened the sidebar
// and how often.
class RecordingSidebar final : public PromptSidebarWindowManager {
public:
    void show() override { ++shown; }
    void hide() override { ++hidden; }
    int shown = 0;
    int hidden = 0;
};

// Keeps every request in the order it came and merges nothing, so a notification that replaces an
// earlier one by identifier still shows as a second entry here.
class RecordingCenter final : public UserNotificationCenter {
public:
    void setup() override { ++setupCount; }
    void add(const UserNotificationRequest &request) override { requests.append(request); }
    int setupCount = 0;
    QList<UserNotificationRequest> requests;
};

// What the watcher reported to have started, with what the library and the desktop looked like then.
struct WatcherStart {
    // Starts as a status that the launch test expects neither before nor after the launch settles
    // the run, so a snapshot that was not filled in cannot pass for either.
    RunStatus openRunStatus = RunStatus::queued;
    // Empty when the run carries no error message.
    QString openRunMessage;
    bool hotKeysHeld = false;
    int sidebarShown = 0;
};

// A seeded library (one of its runs still "running", as a crashed process leaves it) and a graph
// over it with fakes for everything that reaches the desktop.
class Graph {
public:
    Graph()
    {
        QVERIFY(folder.isValid());
        // Somewhere for the soundless sound service to look in vain.
        QVERIFY(sounds.isValid());
        AppEnvironment::Parts parts;
        parts.keychain = &keychain;
        parts.userDefaults = &defaults;
        // The graph owns the fake from here on. The raw pointer taken in the same expression lets
        // the tests read it, and is good only while the environment lives. The sidebar, the
        // announcer and the hot-key backend below are handed over the same way.
        parts.notificationCenter = std::unique_ptr<UserNotificationCenter>(center = new RecordingCenter);
        parts.promptSidebar = std::unique_ptr<PromptSidebarWindowManager>(sidebar = new RecordingSidebar);
        parts.commandBarPanels = std::make_unique<FakeCommandBarPanelFactory>();
        parts.windows = std::make_unique<FakeWindowSystem>();
        parts.announcer = std::unique_ptr<AccessibilityAnnouncer>(announcer = new RecordingAnnouncer);
        // The adapter is shared with the lookup, so a test can still script it through `adapter`
        // after the graph is built, as the termination test does with hold().
        parts.adapterLookup = ScriptedBackendAdapter::lookup(adapter);
        parts.soundFolder = sounds.path();
        // Gives a null player for each sound, so nothing reaches an audio device.
        parts.soundPlayers = [](const QString &, double) { return std::unique_ptr<TriggerSoundPlayer>(); };
        parts.hotKeyBackend = std::unique_ptr<HotKeyGrabBackend>(grabs = new FakeHotKeyGrabBackend);
        // Moving the parts moves only their owning pointers. The fakes stay where they are, and
        // the raw pointers taken above still lead to them.
        environment = std::make_unique<AppEnvironment>(library.database(), settings, std::move(parts));
    }

    // Runs are shut down while the library, the settings and the adapter still exist, since the
    // members are destroyed only after this body. The check is for a constructor that returned
    // early: a failed QVERIFY there leaves the environment null, and the destructor still runs.
    ~Graph()
    {
        if (environment)
            environment->shutdownRuns();
    }

    // A folder trigger over `folder` for the seeded marketing prompt.
    void addFolderTrigger()
    {
        // Only the library learns of the trigger here. The watcher takes it up on a later reload
        // or at launch, so this has to be called before either.
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        // Far above what a test causes, so the rate limit never decides the outcome.
        rules.maxRunsPerMinute = 1000;
        const Trigger trigger(UuidText::generate(), QStringLiteral("Inbox"), QString(),
                              library.marketingPrompt.id, true, rules, QDateTime::currentDateTimeUtc());
        QVERIFY(TriggerRepository(library.pool()).saveTrigger(trigger));
    }

    // The last seeded run is the one left "running". This is the copy made at seeding and does not
    // follow later changes; stored() reads the present state.
    const Run &openRun() const { return library.runs.last(); }
    // Reads the library anew on each call. A read that fails and a run that does not exist both
    // come back empty.
    std::optional<Run> stored(const QUuid &id) const
    {
        auto run = RunRepository(library.pool()).fetchRun(id);
        return run ? *run : std::nullopt;
    }

    SeededLibrary library;
    QTemporaryDir folder;
    QTemporaryDir sounds;
    InMemorySettingsStore defaults;
    // Built over `defaults`, which therefore has to be declared before it.
    SettingsService settings{defaults};
    InMemoryKeychainStore keychain;
    std::shared_ptr<ScriptedBackendAdapter> adapter = std::make_shared<ScriptedBackendAdapter>();
    // These four are not owned: the objects belong to the environment and go with it.
    RecordingCenter *center = nullptr;
    RecordingAnnouncer *announcer = nullptr;
    RecordingSidebar *sidebar = nullptr;
    FakeHotKeyGrabBackend *grabs = nullptr;
    // Declared last so that it is destroyed first, before the library, settings and keychain it
    // works on. Moving it up would leave the services with dead references while they are torn
    // down.
    std::unique_ptr<AppEnvironment> environment;
};

} // namespace

class tst_AppEnvironment : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void graphWiresItsOneInstanceOfEachService()
    {
        Graph g;
        AppEnvironment &env = *g.environment;
        QCOMPARE(&env.database(), &g.library.database());
        QCOMPARE(&env.settings(), &g.settings);
        QCOMPARE(&env.keychain(), static_cast<KeychainStore *>(&g.keychain));
        // Its own pool, sized by the execution service for the run limit and the checks beside it.
        QVERIFY(&env.backendPool() != QThreadPool::globalInstance());
        // With a run limit of 3, for example, the pool must allow at least 7 threads.
        QVERIFY(env.backendPool().maxThreadCount() >= int(g.settings.settings().globalConcurrency) + 4);

        // A run link opens through the one navigation state.
        const QUuid runID = g.openRun().id;
        // The spy has to be in place before the link is parsed, because the signal is counted
        // right afterwards without waiting.
        QSignalSpy opened(&env.appState(), &AppState::openRequested);
        QVERIFY(env.failureNotifications().parseRunURL(QStringLiteral("vellumcraft://run/") +
                                                       UuidText::format(runID)));
        QCOMPARE(opened.count(), 1);
        QCOMPARE(env.appState().selectedRunID(), runID);

        // The screens' availability service is the one the graph built, over the graph's pool.
        QSignalSpy statuses(&env.profileAvailability(), &AIProfileAvailabilityService::statusesChanged);
        env.profileAvailability().refreshAll();
        // The signal may come during refreshAll() or later from the event loop. The count is
        // looked at first because wait() notices only signals emitted after it begins.
        QVERIFY(statuses.count() > 0 || statuses.wait(5000));

        // The switches of the screens act on the one watcher.
        g.addFolderTrigger();
        env.watcherControl().reload();
        QVERIFY(env.watcher().isRunning());
        env.watcherControl().stop();
        QVERIFY(!env.watcher().isRunning());
    }

    // A trigger on the folder that holds the library: the writes of the runs it starts (the
    // library and its write-ahead log) never start another run. Each dropped file gives one run.
    void theLibrarysOwnWritesNeverFireATrigger()
    {
        // The graph's trigger helper is not used here: this trigger has to watch the folder of the
        // library file itself.
        Graph g;
        const QString libraryFolder = QFileInfo(g.library.database().path()).absolutePath();
        WatchedFolderConfig rules;
        rules.folderPath = libraryFolder;
        // Hidden files are let through, so that this rule cannot be what keeps a file from
        // starting a run.
        rules.ignoreHidden = false;
        rules.debounceMs = 50;
        // A low limit could hold back surplus runs and hide the very fault this test looks for.
        rules.maxRunsPerMinute = 1000;
        const Trigger trigger(UuidText::generate(), QStringLiteral("Library folder"), QString(),
                              g.library.marketingPrompt.id, true, rules, QDateTime::currentDateTimeUtc());
        QVERIFY(TriggerRepository(g.library.pool()).saveTrigger(trigger));
        g.environment->watcherControl().reload();
        QVERIFY(g.environment->watcher().isRunning());
        // These two show that the library's files are known as own writes before any run starts.
        // SQLite keeps its write-ahead log beside the database, under the same name with "-wal"
        // added.
        QVERIFY(WrittenFiles::isOwnWrite(g.library.database().path() + QStringLiteral("-wal")));
        QVERIFY(!WrittenFiles::ownPlacesIn(libraryFolder).isEmpty());

        // The seeded library has runs of its own, so only those carrying this trigger's id count.
        // A failed read gives an empty list.
        const auto triggered = [&] {
            QList<Run> runs;
            const auto stored = RunRepository(g.library.pool()).fetchRecentRuns(1000);
            for (const Run &run : stored ? *stored : QList<Run>()) {
                if (run.triggerID == trigger.id)
                    runs.append(run);
            }
            return runs;
        };
        // True once a run whose input summary names the file has reached a final status. A run
        // that is still queued or running does not count.
        const auto ended = [&](const QString &name) {
            const QList<Run> runs = triggered();
            return std::any_of(runs.cbegin(), runs.cend(), [&](const Run &run) {
                return run.inputSummary.contains(name) && isTerminal(run.status);
            });
        };
        // The files are dropped one at a time: the second is written only when the first one's run
        // has ended, and so after that run has written to the library.
        for (const QString &name : {QStringLiteral("one.txt"), QStringLiteral("two.txt")}) {
            QFile file(QDir(libraryFolder).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("notes"), qint64(5));
            file.close();
            QTRY_VERIFY_WITH_TIMEOUT(ended(name), 20000);
        }
        // The first run's writes of the library came before the second file's event.
        QCOMPARE(triggered().size(), 2);
    }

    void aLibraryThatStopsTakingWritesIsToldAndSoIsItsReturn()
    {
        Graph graph;
        ExecutionService &execution = graph.environment->execution();
        // The service's signal is emitted by hand, so no disk has to be full. What is tested is
        // the wiring from the signal to the notification and the announcement, both expected by
        // the time the emit returns.
        Q_EMIT execution.libraryWritableChanged(false, QStringLiteral("database or disk is full"));
        QCOMPARE(graph.center->requests.size(), 1);
        // This reference points into the list, so it is used only before the next emit: the
        // request appended then may move the elements.
        const UserNotificationRequest &full = graph.center->requests.first();
        QCOMPARE(full.identifier, LibraryWriteNotice::requestIdentifier());
        QCOMPARE(full.title, QStringLiteral("Library Cannot Be Saved"));
        QVERIFY(full.body.contains(QStringLiteral("database or disk is full")));
        QVERIFY(full.body.contains(QStringLiteral("free space")));
        QCOMPARE(graph.announcer->announcements.size(), 1);
        QVERIFY(graph.announcer->announcements.first().startsWith(QStringLiteral("Library Cannot Be Saved")));

        Q_EMIT execution.libraryWritableChanged(true, QString());
        QCOMPARE(graph.center->requests.size(), 2);
        // The same identifier: the desktop replaces the warning rather than keeping both.
        QCOMPARE(graph.center->requests.last().identifier, LibraryWriteNotice::requestIdentifier());
        QCOMPARE(graph.center->requests.last().title, QStringLiteral("Library Saved Again"));
    }

    void launchSettlesOpenRunsAfterTheHotKeysAndBeforeTheWatcherStarts()
    {
        Graph g;
        g.addFolderTrigger();
        // Set before the launch, which reads it to decide whether the sidebar is shown.
        g.settings.set(&AppSettings::isPromptSidebarOpen, true);
        AppEnvironment &env = *g.environment;
        QCOMPARE(g.stored(g.openRun().id)->status, RunStatus::running);

        // Also serves as the mark that the watcher has started: it is empty until then.
        std::optional<WatcherStart> seen;
        // The state is captured inside the signal, because by the end of the launch everything has
        // settled and the order could no longer be told. Stops and later starts are passed over,
        // so the first start's snapshot stands.
        connect(&env.watcher(), &WatchedFolderService::isRunningChanged, this, [&](bool running) {
            if (!running || seen)
                return;
            const std::optional<Run> run = g.stored(g.openRun().id);
            seen = WatcherStart{run->status, run->errorMessage.value_or(QString()),
                                env.hotKeys().isRegistered(1) && env.hotKeys().isRegistered(2),
                                g.sidebar->shown};
        });
        int removals = 0;
        AppDelegate::Steps steps;
        // No other copy was found, so the start-up task has nobody to wait for.
        steps.terminateOtherInstances = [] { return false; };
        steps.removeTemporaryLibraries = [&] {
            // Fails when the folders are cleared before the watcher starts. It then leaves only
            // this lambda, so the count below stays at 0 and shows it as well.
            QVERIFY(seen);
            ++removals;
        };
        AppDelegate delegate(env, steps);
        QSignalSpy finished(&delegate, &AppDelegate::launchFinished);
        delegate.launch();
        // Everything before the start-up task has run; the task itself waits for the next turn.
        QCOMPARE(g.center->setupCount, 1);
        QCOMPARE(g.sidebar->shown, 1);
        QVERIFY(env.hotKeys().isRegistered(1));
        QVERIFY(!seen);
        QCOMPARE(g.stored(g.openRun().id)->status, RunStatus::running);

        // Runs the event loop, which is what lets the start-up task begin.
        QVERIFY(finished.wait(5000));
        QVERIFY(seen);
        QCOMPARE(seen->openRunStatus, RunStatus::cancelled);
        QCOMPARE(seen->openRunMessage, ExecutionService::restartedMessage());
        QVERIFY(seen->hotKeysHeld);
        QCOMPARE(seen->sidebarShown, 1);
        QCOMPARE(removals, 1);
        // Finished runs are left as they were.
        QCOMPARE(g.stored(g.library.runs.first().id)->status, g.library.runs.first().status);

        // Termination: the watcher stops and the hot keys go.
        delegate.terminate();
        QVERIFY(!env.watcher().isRunning());
        QVERIFY(!env.hotKeys().isRegistered(1));
        QVERIFY(!env.hotKeys().isRegistered(2));
        // Asks the backend itself, so a key that was dropped from the registry but is still
        // grabbed would be found.
        QVERIFY(g.grabs->held.isEmpty());
    }

    void startUpTaskWaitsOnlyWhenOlderCopiesWereAsked_data()
    {
        QTest::addColumn<bool>("foundOthers");
        QTest::addColumn<bool>("waits");
        QTest::newRow("older copies asked to quit") << true << true;
        QTest::newRow("no older copy") << false << false;
    }

    // With older copies found, the launch is unfinished at 0 ms and at 599 ms and finishes at 600
    // ms. With none, it has finished after the first turn of the event loop, and moving the clock
    // on must not finish it a second time.
    void startUpTaskWaitsOnlyWhenOlderCopiesWereAsked()
    {
        QFETCH(bool, foundOthers);
        QFETCH(bool, waits);
        Graph g;
        AppDelegate::Steps steps;
        steps.terminateOtherInstances = [foundOthers] { return foundOthers; };
        steps.removeTemporaryLibraries = [] {};
        steps.othersQuitWait = std::chrono::milliseconds(600);
        // Time moves only through advance(), so the limit is tested to the millisecond without
        // real waiting. The clock is declared before the delegate and so outlives it.
        ManualClock clock;
        steps.clock = &clock;
        AppDelegate delegate(*g.environment, steps);
        QSignalSpy finished(&delegate, &AppDelegate::launchFinished);
        delegate.launch();
        QCoreApplication::processEvents();
        QCOMPARE(finished.size(), waits ? 0 : 1);
        clock.advance(599);
        QCOMPARE(finished.size(), waits ? 0 : 1);
        clock.advance(1);
        QCOMPARE(finished.size(), 1);
    }

    void terminationEndsARunInProgressInAFinalState()
    {
        Graph g;
        AppEnvironment &env = *g.environment;
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Scripted");
        profile.backend = AIBackend::claudeCLI;
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        QVERIFY(AIProfileRepository(g.library.pool(), env.apiKeyStore()).saveProfile(profile));
        // The backend answers only once asked to stop.
        g.adapter->hold();
        RunStartOptions options;
        options.presetValues =
            PromptVariableResolver::Values{{QStringLiteral("topic"), QStringLiteral("launch")}};
        const QUuid runID = env.execution().startRun(g.library.marketingPrompt, profile, {}, options);
        // The run must really be under way before termination, or the test would cover only one
        // that had not begun. The first check covers a run that cannot be read yet.
        QTRY_VERIFY2_WITH_TIMEOUT(
            g.stored(runID) && g.stored(runID)->status == RunStatus::running,
            qPrintable(g.stored(runID)->errorMessage.value_or(label(g.stored(runID)->status))), 10000);

        AppDelegate::Steps steps;
        steps.terminateOtherInstances = [] { return false; };
        steps.removeTemporaryLibraries = [] {};
        AppDelegate delegate(env, steps);
        // The delegate was never launched: termination has to work from the running services
        // alone. Nothing below waits or turns the event loop, so the run must be settled and its
        // thread free when this returns.
        delegate.terminate();
        const std::optional<Run> run = g.stored(runID);
        QVERIFY(run);
        QVERIFY2(isTerminal(run->status), qPrintable(label(run->status)));
        QVERIFY(env.execution().activeRuns().isEmpty());
        QCOMPARE(env.backendPool().activeThreadCount(), 0);
    }

    void leftoverTemporaryLibrariesGoUnlessAProcessHasThemOpen()
    {
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString left = temporary.filePath(QStringLiteral("Vellumcraft-Recovered-") +
                                                UuidText::format(UuidText::generate()));
        const QString inUse = temporary.filePath(QStringLiteral("Vellumcraft-Recovered-") +
                                                 UuidText::format(UuidText::generate()));
        QVERIFY(QDir().mkpath(left));
        QVERIFY(QDir().mkpath(inUse));
        QFile leftFile(left + QStringLiteral("/qjw.sqlite"));
        QVERIFY(leftFile.open(QIODevice::WriteOnly));
        // Closed again, so the folder holds a library file that no process has open.
        leftFile.close();
        // A library another copy works on: its file is open.
        QFile openFile(inUse + QStringLiteral("/qjw.sqlite"));
        // Stays open until the test ends. This process plays the other copy, so the check has to
        // count its own open files too.
        QVERIFY(openFile.open(QIODevice::WriteOnly));

        // Given the test's own folder, so the machine's real temporary folder is not touched.
        AppDelegate::removeUnusedTemporaryLibraries(temporary.path());
        QVERIFY(!QFileInfo::exists(left));
        QVERIFY(QFileInfo::exists(inUse));
    }
};

QTEST_MAIN(tst_AppEnvironment)
#include "tst_AppEnvironment.moc"
