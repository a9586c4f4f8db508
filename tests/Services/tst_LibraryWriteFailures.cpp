// A library that cannot be written for a while (a full disk, here through a VFS that fails every
// write while the test says so): runs that finish meanwhile and folder events that arrive meanwhile
// are kept, and stored or run once the library can be written again.
#include "ExecutionServiceFixture.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Execution/RunLedger.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/HeldRunsFile.h"
#include "Storage/RunRepository.h"
#include "Storage/TriggerRepository.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"
#include "support/SeededLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// The run as the library holds it now, without waiting for the ledger's writer.
std::optional<Run> inLibrary(ExecutionServiceFixture &f, const QUuid &id)
{
    auto run = RunRepository(f.library.pool).fetchRun(id);
    return run ? *run : std::nullopt;
}

// A folder trigger on a temporary inbox with two files in it, and watchers over the fixture's
// library that are handed the files' events as their streams would deliver them.
struct Inbox {
    explicit Inbox(ExecutionServiceFixture &fixture) : f(fixture)
    {
        profile = f.profile();
        prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
        });
        rules.folderPath = folder.path();
        rules.debounceMs = 0;
        triggerID = UuidText::generate();
        trigger.emplace(triggerID, QStringLiteral("Inbox"), QString(), prompt.id, true, rules, f.clock.now());
        if (!TriggerRepository(f.library.pool).saveTrigger(*trigger))
            qFatal("the trigger was not stored");
        files = {folder.filePath(QStringLiteral("one.txt")), folder.filePath(QStringLiteral("two.txt"))};
        outside = elsewhere.filePath(QStringLiteral("secret.txt"));
        for (const QString &path : files + QStringList{outside}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("notes") != 5)
                qFatal("the inbox was not filled");
        }
    }

    std::unique_ptr<WatchedFolderService> watcher()
    {
        return std::make_unique<WatchedFolderService>(
            TriggerRepository(f.library.pool), PromptRepository(f.library.pool), f.settings, starter,
            f.promptSaves, systemFolderEventStreamFactory(), f.clock);
    }

    // The files' events, and the firing that cannot take their locks while the disk is full.
    void deliver(WatchedFolderService &watcher) const
    {
        QList<WatchedFolderEventInfo> events;
        for (const QString &path : files)
            events.append(WatchedFolderEventInfo{path, WatchedFolderEventFlags::itemCreated});
        watcher.handleEvents(events, *trigger, rules, watcher.configurationGeneration());
        watcher.fire(triggerID, watcher.configurationGeneration());
    }

    ExecutionServiceFixture &f;
    ExecutionTriggerRunStarter starter{*f.service};
    AIProfile profile;
    Prompt prompt;
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    WatchedFolderConfig rules;
    QUuid triggerID;
    std::optional<Trigger> trigger;
    QStringList files;
    QString outside;
};

class RecordingCenter final : public UserNotificationCenter {
public:
    void setup() override {}
    void add(const UserNotificationRequest &request) override { added.append(request); }

    QList<UserNotificationRequest> added;
};

// Makes the disk full for the rest of a scope.
struct FullDiskScope {
    FullDiskScope() { FullDisk::setFull(true); }
    ~FullDiskScope() { FullDisk::setFull(false); }
};

// Puts a folder on a disk that never fills for the rest of a scope.
struct SparedFolder {
    explicit SparedFolder(const QString &folder) { FullDisk::spare(QFile::encodeName(folder).toStdString()); }
    ~SparedFolder() { FullDisk::spare({}); }
};

// A run of the seeded library's first prompt, queued now.
Run queuedRun(const SeededLibrary &library, const ManualClock &clock)
{
    Run run;
    run.id = UuidText::generate();
    run.promptID = library.researchPrompts.first().id;
    run.promptSnapshot = QStringLiteral("Summarise the board minutes, confidential-prompt-7Q2.");
    run.promptNameSnapshot = library.researchPrompts.first().name;
    run.model = QStringLiteral("test-model");
    run.status = RunStatus::queued;
    run.startedAt = clock.now();
    return run;
}

// The previous version's held-runs file: the runs' JSON records in clear.
QByteArray clearHeldRuns(const QList<Run> &runs)
{
    QJsonArray kept;
    for (const Run &run : runs)
        kept.append(QJsonDocument::fromJson(run.toJson(JsonDateForm::iso8601Millis)).object());
    return QJsonDocument(QJsonObject{{QStringLiteral("version"), 1}, {QStringLiteral("runs"), kept}})
        .toJson(QJsonDocument::Compact);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_LibraryWriteFailures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { FullDisk::install(); }

    void runsThatEndWhileTheDiskIsFullAreStoredOnceItIsNot()
    {
        ExecutionServiceFixture f;
        QSignalSpy writable(f.service.get(), &ExecutionService::libraryWritableChanged);
        f.adapter->hold();
        f.adapter->answerResult(RunResult{QStringLiteral("the answer"), 0, std::nullopt, {}});
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        QList<QUuid> runs;
        // As many as run at once under the default settings.
        for (int k = 0; k < 2; ++k)
            runs.append(f.start(prompt, profile));
        QTRY_COMPARE(f.adapter->waiting(), 2);
        for (const QUuid &id : std::as_const(runs))
            QCOMPARE(f.stored(id)->status, RunStatus::running);

        LogRecorder log;
        {
            FullDiskScope full;
            f.adapter->release();
            QTRY_COMPARE(writable.size(), 1);
            QCOMPARE(writable.at(0).at(0).toBool(), false);
            QVERIFY2(writable.at(0).at(1).toString().contains(QStringLiteral("full")),
                     qPrintable(writable.at(0).at(1).toString()));
            QTRY_COMPARE(f.service->queueSnapshot().active, 0);
            // Nothing reached the library, and the service still holds every end.
            for (const QUuid &id : std::as_const(runs)) {
                QCOMPARE(inLibrary(f, id)->status, RunStatus::running);
                QCOMPARE(f.service->runRecord(id)->status, RunStatus::succeeded);
            }
            // A retry while the disk is still full keeps them.
            f.clock.advance(1000);
            QTRY_COMPARE(f.clock.pendingTimers(), 1);
            QCOMPARE(inLibrary(f, runs.first())->status, RunStatus::running);
        }

        // The next retry, after a longer pause, stores them.
        f.clock.advance(1999);
        QCOMPARE(inLibrary(f, runs.first())->status, RunStatus::running);
        f.clock.advance(1);
        QTRY_COMPARE(writable.size(), 2);
        QCOMPARE(writable.at(1).at(0).toBool(), true);
        for (const QUuid &id : std::as_const(runs)) {
            const std::optional<Run> stored = inLibrary(f, id);
            QCOMPARE(stored->status, RunStatus::succeeded);
            QCOMPARE(stored->output, QStringLiteral("the answer"));
        }
        QVERIFY(!log.contains(QStringLiteral("Failed to persist run")));
    }

    void changesThatCannotBeStoredAtQuitAreToldAbout()
    {
        ExecutionServiceFixture f;
        const QUuid run = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QVERIFY(f.waitUntilEnded(run));
        const Prompt later = f.prompt(QStringLiteral("Later."));
        const AIProfile profile = f.profile();
        LogRecorder log;
        FullDiskScope full;
        const QUuid late = f.start(later, profile);
        QTRY_VERIFY(f.service->runRecord(late) && isTerminal(f.service->runRecord(late)->status));
        f.service->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(5000));
        QVERIFY(log.contains(QStringLiteral("could not be stored before quitting")));
        f.service.reset();
    }

    // A run that finishes while the library cannot be written, and a quit before it can: the
    // answer is kept in a private file and stored at the next start, as it ended, never as stopped.
    // A start whose library still cannot take it keeps it for a later one.
    void finishedRunsTheLibraryCannotTakeSurviveAQuit()
    {
        QTemporaryDir state;
        // The state folder on a disk of its own, which has room.
        const SparedFolder spared(state.path());
        const QString held = state.filePath(QStringLiteral("held-runs.db"));
        ExecutionServiceFixture f;
        f.service->ledger().setHeldRunsFile(held);
        const QString answer = QString(5 * 1024 * 1024 / 8, QLatin1Char('a')) + QStringLiteral("-the end");
        f.adapter->answerResult(RunResult{answer, 0, std::nullopt, {}});
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        QUuid run;
        {
            FullDiskScope full;
            run = f.start(prompt, profile);
            QTRY_VERIFY(f.service->runRecord(run) && isTerminal(f.service->runRecord(run)->status));
            f.service->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(5000));
            f.service.reset();
            QVERIFY(QFile::exists(held));
            QCOMPARE(QFile(held).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     QFileDevice::Permissions());
            QVERIFY(!inLibrary(f, run));

            // A start on a disk that is still full keeps it, and does not stop it.
            RunLedger early(f.library.pool, f.clock);
            early.setHeldRunsFile(held);
            early.recoverInterruptedRuns();
            QVERIFY(QFile::exists(held));
        }
        RunLedger next(f.library.pool, f.clock);
        next.setHeldRunsFile(held);
        next.recoverInterruptedRuns();
        const std::optional<Run> stored = inLibrary(f, run);
        QVERIFY(stored);
        QCOMPARE(stored->status, RunStatus::succeeded);
        QCOMPARE(stored->output, answer);
        QVERIFY(!QFile::exists(held));
    }

    // What the library would hold is never written outside its encryption: the held runs are kept
    // under the library's key, and come back from there at the next start as they ended.
    void heldRunsAreKeptUnderTheLibrarysKey()
    {
        SeededLibrary library;
        ManualClock clock;
        QTemporaryDir state;
        const SparedFolder spared(state.path());
        const QString held = state.filePath(QStringLiteral("held-runs.db"));
        const QString answer = QStringLiteral("The minutes say: private-answer-5KX. ").repeated(1000);
        const QString command =
            QStringLiteral("claude -p 'Summarise the board minutes, confidential-prompt-7Q2.'");
        Run run = queuedRun(library, clock);
        {
            RunLedger ledger(library.pool(), clock);
            ledger.setHeldRunsFile(held);
            ledger.recordQueued(run, {});
            QVERIFY(ledger.markRunning(run.id));
            QVERIFY(ledger.recordRequestSnapshot(run.id, command));
            ledger.waitForWrites();
            FullDiskScope full;
            QVERIFY(ledger.markSucceeded(run.id, RunResult{answer, 0, std::nullopt, {}}, std::nullopt, 5,
                                         std::nullopt));
            ledger.drain();
        }
        QFile file(held);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        for (const QByteArray &text :
             {QByteArray("private-answer-5KX"), QByteArray("confidential-prompt-7Q2"),
              QFile::encodeName(UuidText::format(run.id))})
            QVERIFY2(!bytes.contains(text), text.constData());
        QVERIFY(!QFile::exists(held + QStringLiteral("-journal")));
        // Without the key it is no database at all.
        {
            auto opened = DatabaseConnection::open(held, DatabaseConnection::OpenMode::readWrite);
            QVERIFY(opened);
            QVERIFY(!(*opened)->fetchInteger(QStringLiteral("SELECT count(*) FROM sqlite_master")));
        }
        QCOMPARE(library.runRepository().fetchRun(run.id).value()->status, RunStatus::running);

        RunLedger next(library.pool(), clock);
        next.setHeldRunsFile(held);
        next.recoverInterruptedRuns();
        const std::optional<Run> stored = library.runRepository().fetchRun(run.id).value();
        QVERIFY(stored);
        QCOMPARE(stored->status, RunStatus::succeeded);
        QCOMPARE(stored->output, answer);
        QCOMPARE(stored->requestSnapshot, std::optional<QString>(command));
        QCOMPARE(stored->durationMs, std::optional<qint64>(5));
        QVERIFY(!QFile::exists(held));
    }

    // The clear file an earlier version kept is taken once, whatever the library's state: stored
    // when the library takes it, else moved under the library's key; it is gone either way.
    void runsAnEarlierVersionKeptInClearAreTakenOnce()
    {
        SeededLibrary library;
        ManualClock clock;
        QTemporaryDir state;
        const SparedFolder spared(state.path());
        const QString held = state.filePath(QStringLiteral("held-runs.db"));
        const QString clear = state.filePath(QStringLiteral("held-runs.json"));
        QCOMPARE(HeldRunsFile::earlierClearPath(held), clear);
        Run run = queuedRun(library, clock);
        run.status = RunStatus::succeeded;
        run.completedAt = clock.now();
        run.durationMs = 7;
        run.output = QStringLiteral("private-answer-5KX");

        // A start while the library still cannot be written.
        QVERIFY(writeFile(clear, clearHeldRuns({run})));
        {
            FullDiskScope full;
            RunLedger early(library.pool(), clock);
            early.setHeldRunsFile(held);
            early.recoverInterruptedRuns();
        }
        QVERIFY(!QFile::exists(clear));
        QFile file(held);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("private-answer-5KX"));
        file.close();
        QCOMPARE(library.runRepository().fetchRun(run.id).value(), std::nullopt);

        // The next start stores it as it ended.
        RunLedger next(library.pool(), clock);
        next.setHeldRunsFile(held);
        next.recoverInterruptedRuns();
        QCOMPARE(library.runRepository().fetchRun(run.id).value(), std::optional<Run>(run));
        QVERIFY(!QFile::exists(held));

        // A start whose library takes it at once stores it and makes no file.
        Run other = queuedRun(library, clock);
        other.status = RunStatus::failed;
        other.completedAt = clock.now();
        other.errorMessage = QStringLiteral("Exit 1: quota");
        QVERIFY(writeFile(clear, clearHeldRuns({other})));
        RunLedger last(library.pool(), clock);
        last.setHeldRunsFile(held);
        last.recoverInterruptedRuns();
        QCOMPARE(library.runRepository().fetchRun(other.id).value(), std::optional<Run>(other));
        QVERIFY(!QFile::exists(clear));
        QVERIFY(!QFile::exists(held));
    }

    // Anything but a regular file of bounded size where held runs are looked for is refused, with
    // the reason, and left alone; the start goes on (a fifo held every start for good before).
    void whatIsNoHeldRunsFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        for (const char *name : {"held-runs.db", "held-runs.json"}) {
            const QByteArray prefix = QByteArray(name) + ": ";
            QTest::newRow((prefix + "fifo").constData()) << name << "fifo"
                                                         << "it is not a regular file";
            QTest::newRow((prefix + "folder").constData()) << name << "folder"
                                                           << "it is not a regular file";
            QTest::newRow((prefix + "link").constData()) << name << "link"
                                                         << "it is a symbolic link";
            QTest::newRow((prefix + "too large").constData()) << name << "large"
                                                              << "more than the";
        }
    }
    void whatIsNoHeldRunsFileIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        SeededLibrary library;
        ManualClock clock;
        QTemporaryDir state;
        const QString held = state.filePath(QStringLiteral("held-runs.db"));
        const QString path = state.filePath(name);
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == u"fifo") {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else if (kind == u"folder") {
            QVERIFY(QDir(state.path()).mkdir(name));
        } else if (kind == u"link") {
            const QString target = state.filePath(QStringLiteral("elsewhere"));
            QVERIFY(writeFile(target, clearHeldRuns({})));
            QVERIFY(QFile::link(target, path));
        } else {
            // Sparse: no disk is used for it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(HeldRunsFile::maximumBytes + 1));
        }
        const Run running = library.runs.at(2);
        QCOMPARE(running.status, RunStatus::running);

        LogRecorder log;
        RunLedger next(library.pool(), clock);
        next.setHeldRunsFile(held);
        next.recoverInterruptedRuns();
        QVERIFY2(log.contains(reason),
                 qPrintable(log.entries().isEmpty() ? QString() : log.entries().last().message));
        QVERIFY(log.contains(path));
        QVERIFY(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        // The start went on: the run the last process left running is stopped.
        QCOMPARE(library.runRepository().fetchRun(running.id).value()->status, RunStatus::cancelled);
    }

    void folderEventsWhoseLocksFailedRunOnceTheLibraryCanBeWritten()
    {
        ExecutionServiceFixture f;
        const AIProfile profile = f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Summarise {{VAR:input-file-name}}."), [&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
        });
        QTemporaryDir inbox;
        WatchedFolderConfig rules;
        rules.folderPath = inbox.path();
        rules.debounceMs = 0;
        const QUuid triggerID = UuidText::generate();
        const Trigger trigger(triggerID, QStringLiteral("Inbox"), QString(), prompt.id, true, rules,
                              f.clock.now());
        QVERIFY(TriggerRepository(f.library.pool).saveTrigger(trigger));
        ExecutionTriggerRunStarter starter(*f.service);
        const QStringList files{inbox.filePath(QStringLiteral("one.txt")),
                                inbox.filePath(QStringLiteral("two.txt"))};
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes");
        }
        // Files made before it started: the events are handed in as its stream would deliver them.
        WatchedFolderService watcher(TriggerRepository(f.library.pool), PromptRepository(f.library.pool),
                                     f.settings, starter, f.promptSaves, systemFolderEventStreamFactory(),
                                     f.clock);
        watcher.start();
        QVERIFY(watcher.isRunning());
        const quint64 generation = watcher.configurationGeneration();

        LogRecorder log;
        {
            FullDiskScope full;
            QList<WatchedFolderEventInfo> events;
            for (const QString &path : files)
                events.append(WatchedFolderEventInfo{path, WatchedFolderEventFlags::itemCreated});
            watcher.handleEvents(events, trigger, rules, generation);
            watcher.fire(triggerID, generation);
            QVERIFY(log.contains(QStringLiteral("could not be taken")));
            // Kept, with a later firing on its way; no run was started.
            QVERIFY(watcher.hasPendingFire(triggerID));
            QCOMPARE(watcher.pendingEvents(triggerID)->events.size(), 2);
            QCOMPARE(f.adapter->calls(), 0);
        }

        // The later firing (called here instead of waiting for its timer) runs both files.
        watcher.fire(triggerID, generation);
        QTRY_COMPARE(f.adapter->calls(), 2);
        // Read again at each look: the runs' ends are committed after the tool's calls.
        const auto bothSucceeded = [&f] {
            const auto runs = f.committedRuns().fetchRecentRuns(10);
            return runs && runs->size() == 2 && std::all_of(runs->cbegin(), runs->cend(), [](const Run &run) {
                       return run.status == RunStatus::succeeded;
                   });
        };
        QTRY_VERIFY(bothSucceeded());
    }

    // What a quit now would lose: the runs whose results are kept, and the folder events whose
    // locks could not be taken; nothing once the library takes writes again.
    void whatAQuitWouldLoseIsCounted()
    {
        ExecutionServiceFixture f;
        Inbox inbox(f);
        auto watcher = inbox.watcher();
        watcher->start();
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        QCOMPARE(f.service->unsavedRunCount(), 0);
        {
            FullDiskScope full;
            const QUuid run = f.start(prompt, inbox.profile);
            QTRY_VERIFY(f.service->runRecord(run) && isTerminal(f.service->runRecord(run)->status));
            QTRY_COMPARE(f.service->unsavedRunCount(), 1);
            inbox.deliver(*watcher);
            QCOMPARE(watcher->heldEventCount(), 2);
        }
        QCOMPARE(f.adapter->calls(), 1);
        f.clock.advance(1000);
        QTRY_COMPARE(f.service->unsavedRunCount(), 0);
        watcher->fire(inbox.triggerID, watcher->configurationGeneration());
        QCOMPARE(watcher->heldEventCount(), 0);
        QTRY_COMPARE(f.adapter->calls(), 3);
    }

    // Quitting while events are held writes their paths to a private file; the next start reads
    // and removes it, offers them in a notification, and processes them only when the offer is
    // taken, and only those inside their trigger's folder.
    void heldEventsAreOfferedAtTheNextStart()
    {
        ExecutionServiceFixture f;
        Inbox inbox(f);
        QTemporaryDir state;
        const QString kept = state.filePath(QStringLiteral("Vellumcraft/held-folder-events.json"));
        RecordingCenter center;
        {
            auto watcher = inbox.watcher();
            watcher->setHeldEventsFile(kept);
            watcher->start();
            FullDiskScope full;
            inbox.deliver(*watcher);
            QCOMPARE(watcher->heldEventCount(), 2);
            // As the application's quit does.
            watcher->keepHeldEventsForNextStart();
            watcher->stop();
        }
        QCOMPARE(f.adapter->calls(), 0);
        struct stat status {};
        QCOMPARE(::stat(QFile::encodeName(kept).constData(), &status), 0);
        QCOMPARE(status.st_mode & 0777, 0600u);
        QFile file(kept);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonArray events = stored.value(QStringLiteral("events")).toArray();
        QStringList paths;
        for (const QJsonValue &event : std::as_const(events))
            paths.append(event.toObject().value(QStringLiteral("path")).toString());
        QCOMPARE(paths, inbox.files);
        // A path outside the trigger's folder, as a damaged or planted file might hold.
        events.append(QJsonObject{{QStringLiteral("trigger"), UuidText::format(inbox.triggerID)},
                                  {QStringLiteral("path"), inbox.outside},
                                  {QStringLiteral("events"), QJsonArray{QStringLiteral("fileAdded")}}});
        // A file gone since (not offered), and a deletion, which needs no file.
        const QString gone = inbox.folder.filePath(QStringLiteral("gone.txt"));
        const QString deleted = inbox.folder.filePath(QStringLiteral("deleted.txt"));
        events.append(QJsonObject{{QStringLiteral("trigger"), UuidText::format(inbox.triggerID)},
                                  {QStringLiteral("path"), gone},
                                  {QStringLiteral("events"), QJsonArray{QStringLiteral("fileAdded")}}});
        events.append(QJsonObject{{QStringLiteral("trigger"), UuidText::format(inbox.triggerID)},
                                  {QStringLiteral("path"), deleted},
                                  {QStringLiteral("events"), QJsonArray{QStringLiteral("fileDeleted")}}});
        stored.insert(QStringLiteral("events"), events);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(stored).toJson());
        file.close();

        LogRecorder log;
        auto next = inbox.watcher();
        next->setHeldEventsFile(kept);
        next->setNotificationCenter(&center);
        next->start();
        QVERIFY(!QFile::exists(kept));
        QCOMPARE(center.added.size(), 1);
        QCOMPARE(center.added.first().identifier, WatchedFolderService::heldEventsNotificationIdentifier());
        QVERIFY2(center.added.first().body.startsWith(QStringLiteral("4 files from watched folders")),
                 qPrintable(center.added.first().body));
        QVERIFY(log.contains(QStringLiteral("1 folder events kept at the last quit are left out")));
        QCoreApplication::sendPostedEvents();
        QCOMPARE(f.adapter->calls(), 0);

        // One more goes before the offer is taken.
        QVERIFY(QFile::remove(inbox.files.at(1)));
        Q_EMIT center.responseReceived(WatchedFolderService::heldEventsNotificationIdentifier(),
                                       QStringLiteral("process"), {});
        const auto waiting = next->pendingEvents(inbox.triggerID);
        QVERIFY(waiting);
        QStringList waitingPaths;
        for (const PendingWatchedFolderEvent &event : waiting->events)
            waitingPaths.append(event.path);
        QCOMPARE(waitingPaths, (QStringList{inbox.files.at(0), deleted}));
        // Of the files, only the one still there reaches the tool.
        QTRY_COMPARE(f.adapter->calls(), 1);
        QCOMPARE(f.adapter->requests().constFirst().inputs.constFirst().path, inbox.files.at(0));
        // Offered once: a second start reads nothing.
        next->stop();
        next->start();
        QCOMPARE(center.added.size(), 1);
    }

    // A held-events file far larger than a quit writes is removed unread, and that is said.
    void anOversizedHeldEventsFileIsToldAndRemoved()
    {
        ExecutionServiceFixture f;
        Inbox inbox(f);
        QTemporaryDir state;
        const QString kept = state.filePath(QStringLiteral("held-folder-events.json"));
        QFile file(kept);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(8 * 1024 * 1024 + 1));
        file.close();
        RecordingCenter center;
        LogRecorder log;
        auto watcher = inbox.watcher();
        watcher->setHeldEventsFile(kept);
        watcher->setNotificationCenter(&center);
        watcher->start();
        QVERIFY(!QFile::exists(kept));
        QVERIFY(log.contains(QStringLiteral("larger than 8 MiB")));
        QCOMPARE(center.added.size(), 1);
        QCOMPARE(center.added.first().identifier,
                 WatchedFolderService::heldEventsUnreadNotificationIdentifier());
        QVERIFY2(center.added.first().body.contains(QStringLiteral("larger than 8 MiB")),
                 qPrintable(center.added.first().body));
        QVERIFY(center.added.first().actions.isEmpty());
    }

    // What a quit never writes at the held-events place, a fifo or a link, is left alone unread: a
    // start neither waits on the fifo nor reads through the link.
    void aFifoOrLinkAtTheHeldEventsPlaceIsLeftUnread()
    {
        ExecutionServiceFixture f;
        Inbox inbox(f);
        QTemporaryDir state;
        const QString kept = state.filePath(QStringLiteral("held-folder-events.json"));
        const QString elsewhere = state.filePath(QStringLiteral("elsewhere.json"));
        QFile target(elsewhere);
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write(R"({"version":1,"events":[]})");
        target.close();
        for (const bool fifo : {true, false}) {
            QFile::remove(kept);
            if (fifo)
                QCOMPARE(::mkfifo(QFile::encodeName(kept).constData(), 0600), 0);
            else
                QVERIFY(QFile::link(elsewhere, kept));
            LogRecorder log;
            auto watcher = inbox.watcher();
            watcher->setHeldEventsFile(kept);
            watcher->start();
            QVERIFY(QFileInfo(kept).isSymLink() || QFileInfo::exists(kept));
            QVERIFY(log.contains(QStringLiteral("were not read from")));
            QVERIFY(QFile::exists(elsewhere));
        }
    }
};

QTEST_GUILESS_MAIN(tst_LibraryWriteFailures)
#include "tst_LibraryWriteFailures.moc"
