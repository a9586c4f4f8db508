// A library that cannot be written for a while (a full disk, here through a VFS that fails every
// write while the test says so): runs that finish meanwhile and folder events that arrive meanwhile
// are kept, and stored or run once the library can be written again.
#include "ExecutionServiceFixture.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/RunRepository.h"
#include "Storage/TriggerRepository.h"
#include "support/FullDisk.h"
#include "support/LogRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// The run as the library holds it now, without waiting for the ledger's writer.
std::optional<Run> inLibrary(ExecutionServiceFixture &f, const QUuid &id)
{
    auto run = RunRepository(f.library.pool).fetchRun(id);
    return run ? *run : std::nullopt;
}

// Makes the disk full for the rest of a scope.
struct FullDiskScope {
    FullDiskScope() { FullDisk::setFull(true); }
    ~FullDiskScope() { FullDisk::setFull(false); }
};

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
                                     f.settings, starter, systemFolderEventStreamFactory(), f.clock);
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
        auto runs = f.committedRuns().fetchRecentRuns(10);
        QVERIFY(runs);
        QTRY_VERIFY(std::all_of(runs->cbegin(), runs->cend(),
                                [](const Run &run) { return run.status == RunStatus::succeeded; }));
        QCOMPARE(runs->size(), 2);
    }
};

QTEST_GUILESS_MAIN(tst_LibraryWriteFailures)
#include "tst_LibraryWriteFailures.moc"
