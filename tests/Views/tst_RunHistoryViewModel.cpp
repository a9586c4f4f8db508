// The run history's model over a real encrypted library and a real screen thread pool: the newest
// runs and their artifacts, the selection with its background read of the full record, delayed
// reloads, the search and the chain lineage, and what read errors leave on screen.
#include "Storage/RunArtifactRepository.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "support/LogRecorder.h"
#include "support/ManualClock.h"
#include "support/SeededLibrary.h"

#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

using namespace std::chrono_literals;

namespace {

// Minutes count from a fixed UTC time and may be negative: at(-1) is 7:59 on the same day.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 4, 15), QTime(8, 0), Qt::UTC).addSecs(minute * 60);
}

// Only builds the run; nothing is stored until save() or saveAll(). Prompt and output text carry
// the name, so a full record can be told from a summary, which has no output.
Run storedRun(const QString &name, int minute, RunStatus status = RunStatus::succeeded)
{
    Run run;
    run.id = UuidText::generate();
    run.promptNameSnapshot = name;
    run.model = QStringLiteral("claude-sonnet");
    run.status = status;
    run.startedAt = at(minute);
    run.promptSnapshot = QStringLiteral("Prompt text of ") + name;
    run.output = QStringLiteral("Output of ") + name;
    return run;
}

RunArtifact artifact(const QUuid &runID, const QString &name, int minute)
{
    RunArtifact value;
    value.id = UuidText::generate();
    value.runID = runID;
    value.kind = RunArtifactKind::file;
    value.displayName = name;
    value.createdAt = at(minute);
    return value;
}

QStringList names(const QList<RunSummary> &runs)
{
    QStringList list;
    for (const RunSummary &run : runs)
        list.append(run.promptNameSnapshot());
    return list;
}

QStringList names(const QList<RunArtifact> &artifacts)
{
    QStringList list;
    for (const RunArtifact &value : artifacts)
        list.append(value.displayName);
    return list;
}

} // namespace

// Each test gets its own seeded library, thread pool and model from init(). Most reloads read on
// the calling thread, while the full record of a selection is read on the pool and comes back
// through the event loop.
class tst_RunHistoryViewModel : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededLibrary> library;
    std::unique_ptr<QThreadPool> screenPool;
    // Delayed reloads fall due only when a test advances this clock, so no test has to wait for
    // real time to pass. init() does not replace it.
    ManualClock clock;
    std::unique_ptr<RunHistoryViewModel> model;

    // Stores a new run or overwrites the one with the same id; both uses occur below. A failed
    // QVERIFY leaves only this helper, so the test is marked failed but runs on.
    void save(const Run &run) { QVERIFY(library->runRepository().saveRun(run)); }

    // Inserts the whole list within one write call, which suits the test with hundreds of runs.
    // The first failing insert ends the loop and its error fails the check below.
    void saveAll(const QList<Run> &runs)
    {
        auto saved = library->pool()->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            for (const Run &run : runs) {
                if (auto inserted = RecordOperations::insert(db, RunRecord(run)); !inserted)
                    return inserted;
            }
            return {};
        });
        QVERIFY(saved);
    }

    // The order matters: the pool has to finish first, because a result posted after the events
    // were sent would stay in the queue.
    void waitUntilIdle()
    {
        QVERIFY(screenPool->waitForDone(10000));
        // Results come back to the GUI thread as queued events.
        QCoreApplication::sendPostedEvents();
    }

    // Selects `id` and waits until its full record (or the fallback) is on screen.
    void selectAndWait(const QUuid &id)
    {
        // QTRY_VERIFY keeps the event loop running while it waits, and without that the result of
        // the read would never reach the model.
        model->setSelectedID(id);
        QTRY_VERIFY(!model->isLoadingSelectedRun());
    }

private Q_SLOTS:
    void init()
    {
        library = std::make_unique<SeededLibrary>();
        screenPool = std::make_unique<QThreadPool>();
        // Two threads let the reads of two selections run side by side, which the test of a late
        // read relies on.
        screenPool->setMaxThreadCount(2);
        model = std::make_unique<RunHistoryViewModel>(library->pool(), *screenPool, clock);
    }

    void cleanup()
    {
        // The model goes first because it was given the pool and the library's connections.
        // Destroying the pool waits for reads still running, so the library is removed only after
        // they have ended.
        model.reset();
        screenPool.reset();
        library.reset();
    }

    // The library already holds seeded runs, so the empty lists show that creating the model reads
    // nothing by itself.
    void createdEmptyAndReadsNothingUntilReloaded()
    {
        QVERIFY(model->runs().isEmpty());
        QVERIFY(model->artifactsByRunID().isEmpty());
        QVERIFY(!model->selectedID() && !model->selectedRun() && !model->isLoadingSelectedRun());
        QCOMPARE(model->searchQuery(), QString());
        QCOMPARE(model->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::none);
    }

    void reloadListsTheNewest500WithTheirArtifactsByRun()
    {
        // 498 more runs than the seeded three, the oldest far back: 501 in all.
        QList<Run> runs;
        // Each run starts one minute after the one before, so n = 496 is the newest at 16:16. With
        // the three seeded runs and the oldest one below this makes 501, one more than the list
        // takes.
        for (int n = 0; n < 497; ++n)
            runs.append(storedRun(QStringLiteral("Run %1").arg(n), n));
        // 100000 minutes are about 69 days, which puts this run behind all others, so it is the
        // one that is cut off.
        const Run oldest = storedRun(QStringLiteral("Oldest quokka"), -100000);
        runs.append(oldest);
        saveAll(runs);
        // Index 497 is the oldest run appended after the loop, so the newest is at 496 and the
        // next newest at 495.
        const Run newest = runs.at(496);
        const Run second = runs.at(495);
        const RunArtifactRepository artifacts(library->pool());
        // a.log (minute 7) is saved after b.png (minute 9) but has to come out before it, so the
        // order of saving must not show through.
        for (const RunArtifact &value : {artifact(newest.id, QStringLiteral("b.png"), 9),
                                         artifact(second.id, QStringLiteral("c.txt"), 8),
                                         artifact(newest.id, QStringLiteral("a.log"), 7),
                                         artifact(oldest.id, QStringLiteral("old.txt"), 1)})
            QVERIFY(artifacts.saveArtifact(value));

        QSignalSpy runsChanged(model.get(), &RunHistoryViewModel::runsChanged);
        QSignalSpy artifactsChanged(model.get(), &RunHistoryViewModel::artifactsByRunIDChanged);
        // reload() reads on the calling thread: both signals and the new lists are there when it
        // returns, with no event loop in between.
        model->reload();
        QCOMPARE(runsChanged.size(), 1);
        QCOMPARE(artifactsChanged.size(), 1);
        QCOMPARE(model->runs().size(), 500);
        QCOMPARE(model->runs().first().id(), newest.id);
        QVERIFY(!names(model->runs()).contains(oldest.promptNameSnapshot));
        // The repository's order (oldest first) within each run; runs without artifacts and runs
        // that are not listed have no entry.
        QCOMPARE(model->artifactsByRunID().size(), 2);
        QCOMPARE(names(model->artifactsByRunID().value(newest.id)), (QStringList{"a.log", "b.png"}));
        QCOMPARE(names(model->artifactsByRunID().value(second.id)), QStringList{"c.txt"});
        // Only what the list holds can be found.
        model->setSearchQuery(QStringLiteral("quokka"));
        QVERIFY(model->filteredRuns().isEmpty());
    }

    // The first showing of a window reads on the screen pool: the same runs and artifacts, the
    // same signals. A reload made while the read runs wins over it, however late its result comes.
    void aBackgroundReloadListsAsTheReloadDoesUnlessAnotherCameFirst()
    {
        const Run run = storedRun(QStringLiteral("Background"), 30);
        save(run);
        QVERIFY(RunArtifactRepository(library->pool())
                    .saveArtifact(artifact(run.id, QStringLiteral("a.log"), 1)));
        QSignalSpy runsChanged(model.get(), &RunHistoryViewModel::runsChanged);
        QSignalSpy artifactsChanged(model.get(), &RunHistoryViewModel::artifactsByRunIDChanged);
        model->reloadInBackground();
        // Results are delivered as events, and none have been handled since the call, so the list
        // must still be empty even if the read is already done.
        QVERIFY(model->runs().isEmpty()); // nothing yet on this thread
        waitUntilIdle();
        QCOMPARE(runsChanged.size(), 1);
        QCOMPARE(artifactsChanged.size(), 1);
        const QList<RunSummary> inBackground = model->runs();
        QCOMPARE(names(model->artifactsByRunID().value(run.id)), QStringList{"a.log"});
        model->reload();
        QCOMPARE(inBackground, model->runs());

        // The read is done before the later run is stored and reloaded, its result comes after.
        model->reloadInBackground();
        // Waits for the thread but handles no events, so the finished result stays in the queue
        // while the next lines store and reload a newer run.
        QVERIFY(screenPool->waitForDone(10000));
        // A million minutes is nearly two years on, which makes this the newest run for certain.
        const Run later = storedRun(QStringLiteral("Later"), 1000000);
        save(later);
        model->reload();
        QCOMPARE(model->runs().first().id(), later.id);
        // Only now does the older result arrive. It lacks the later run, so applying it would take
        // that run off the top again.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(model->runs().first().id(), later.id);
        // One signal from the first background reload and one from each of the two direct ones;
        // the overtaken read adds none.
        QCOMPARE(runsChanged.size(), 3);
    }

    void anEmptyLibraryListsNothingAndKeepsTheSelection()
    {
        // Removes the seeded runs, so neither the list nor the read of the selected id can find
        // anything.
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        const QUuid id = UuidText::generate();
        model->setSelectedID(id);
        model->reload();
        QVERIFY(model->runs().isEmpty());
        QVERIFY(model->artifactsByRunID().isEmpty());
        // An empty list is no reason to drop the selection: the id stays although no run belongs
        // to it.
        QCOMPARE(model->selectedID(), std::optional(id));
        QTRY_VERIFY(!model->isLoadingSelectedRun());
        QVERIFY(!model->selectedRun());
        // The read itself worked and found no row, which is kept apart from a read that failed.
        QCOMPARE(model->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::notFound);
    }

    // The summary row at once, then the full record read off the GUI thread.
    void selectingShowsTheSummaryThenTheFullRecord()
    {
        model->reload();
        const Run stored = library->runs.at(0);
        QSignalSpy selectedChanged(model.get(), &RunHistoryViewModel::selectedIDChanged);
        model->setSelectedID(stored.id);
        // The change of selection is signalled during the call, before the record has been read.
        QCOMPARE(selectedChanged.size(), 1);
        QVERIFY(model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::pending);
        // Without the full record the model shows the list's summary turned into a run, which is
        // why the output is empty on the next line.
        QCOMPARE(model->selectedRun(), RunSummary::of(stored).toRun());
        QVERIFY(model->selectedRun()->output.isEmpty());

        QTRY_VERIFY(!model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRun(), std::optional(stored));
        QVERIFY(model->isSelectedRunComplete());

        // The same id again reads nothing and changes nothing.
        QSignalSpy runChanged(model.get(), &RunHistoryViewModel::selectedRunChanged);
        QSignalSpy loadingChanged(model.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        model->setSelectedID(stored.id);
        // No task may have been started at all; an unneeded read would show here or as a signal
        // after the wait.
        QCOMPARE(screenPool->activeThreadCount(), 0);
        waitUntilIdle();
        QCOMPARE(runChanged.size(), 0);
        QCOMPARE(loadingChanged.size(), 0);
        QCOMPARE(selectedChanged.size(), 1);

        // None clears the run and the loading flag at once.
        model->setSelectedID(library->runs.at(1).id);
        QVERIFY(model->isLoadingSelectedRun());
        model->setSelectedID(std::nullopt);
        QVERIFY(!model->selectedRun());
        QVERIFY(!model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::none);
        // Lets the abandoned read deliver its result, which must not bring a run back on screen.
        waitUntilIdle();
        QVERIFY(!model->selectedRun());
    }

    // The main window assigns and then reports the change itself: one read, and the loading
    // state lasts until it ends.
    void aChangeReportedTwiceIsHandledOnce()
    {
        model->reload();
        const Run first = library->runs.at(0);
        const Run second = library->runs.at(1);
        selectAndWait(first.id);
        QSignalSpy loading(model.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        // Has to be taken before the assignment, since it is the old value that
        // selectedIDDidChange() is told about.
        const std::optional<QUuid> previous = model->selectedID();
        model->setSelectedID(second.id);
        // setSelectedID() has already dealt with this change. The repeated report must neither end
        // the loading state early nor toggle it once more.
        model->selectedIDDidChange(previous);
        QVERIFY(model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::pending);
        QTRY_VERIFY(!model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRun(), std::optional(second));
        // One change when loading starts and one when it ends.
        QCOMPARE(loading.size(), 2);
    }

    // A's record is large and B's small, so A's read ends last: only B may ever be shown.
    void aLateReadOfAnEarlierSelectionIsDropped()
    {
        Run large = storedRun(QStringLiteral("Large"), 1);
        // Eight million characters make this read far slower than that of the small seeded run, so
        // it is expected to end after the selection has moved on.
        large.output = QString(8 * 1024 * 1024, QLatin1Char('x'));
        save(large);
        model->reload();
        const Run small = library->runs.at(0);
        // Full records carry their output; summary rows never do.
        QList<QUuid> shown;
        connect(model.get(), &RunHistoryViewModel::selectedRunChanged, this, [&] {
            if (model->selectedRun() && !model->selectedRun()->output.isEmpty())
                shown.append(model->selectedRun()->id);
        });
        // No events are handled between the two selections, so the first read is still outstanding
        // when the second is made.
        model->setSelectedID(large.id);
        model->setSelectedID(small.id);
        QTRY_VERIFY(!model->isLoadingSelectedRun());
        // Loading ends with the small record. The large one may still be on its way, and the
        // checks mean something only once its result has been delivered too.
        waitUntilIdle();
        QCOMPARE(model->selectedRun(), std::optional(small));
        QVERIFY(!shown.contains(large.id));
    }

    void aReloadKeepsTheShownRunOnScreenAndRefreshesIt()
    {
        model->reload();
        Run stored = library->runs.at(0);
        selectAndWait(stored.id);
        QCOMPARE(model->selectedRun(), std::optional(stored));

        // Changes the stored record behind the model's back, under the same id, as a run that is
        // still being written would.
        stored.output = QStringLiteral("A refreshed output");
        save(stored);
        QSignalSpy loadingChanged(model.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        model->reload();
        QVERIFY(!model->isLoadingSelectedRun());
        // The old text is still shown right after the reload: the full record is not swapped for
        // the bare summary while the fresh one is read.
        QCOMPARE(model->selectedRun()->output, QStringLiteral("Three findings."));
        QVERIFY(model->isSelectedRunComplete());
        QTRY_COMPARE(model->selectedRun()->output, QStringLiteral("A refreshed output"));
        // A refresh of a run that is already complete on screen passes without any loading state.
        QCOMPARE(loadingChanged.size(), 0);
    }

    void aReloadDuringLoadingEndsLoadingAtOnce()
    {
        model->reload();
        const Run stored = library->runs.at(1);
        model->setSelectedID(stored.id);
        QVERIFY(model->isLoadingSelectedRun());
        // The reload has a summary to show for the selected run, so it ends the loading state and
        // leaves the full record to arrive quietly.
        model->reload();
        QVERIFY(!model->isLoadingSelectedRun());
        QCOMPARE(model->selectedRun(), RunSummary::of(stored).toRun());
        // The record still comes, only without the loading flag, which the last check finds
        // unchanged.
        QTRY_COMPARE(model->selectedRun(), std::optional(stored));
        QVERIFY(!model->isLoadingSelectedRun());
    }

    // A run older than the list: the loading state with no run, then the record.
    void aRunThatIsNotListedIsReadAll()
    {
        // The list is read before the run is saved, so the selection has no summary to fall back
        // on.
        model->reload();
        const Run older = storedRun(QStringLiteral("Not listed"), -1);
        save(older);
        model->setSelectedID(older.id);
        QVERIFY(model->isLoadingSelectedRun());
        // Loading with no run at all is a valid state, and callers must not take the loading flag
        // to mean that a run is there.
        QVERIFY(!model->selectedRun());
        QTRY_COMPARE(model->selectedRun(), std::optional(older));
    }

    void aMissingOrUnreadableRecordLeavesTheSummary_data()
    {
        QTest::addColumn<QString>("breakage");
        QTest::addColumn<RunHistoryViewModel::SelectedRunRecord>("record");
        QTest::newRow("deleted after the list was read")
            << "DELETE FROM runs" << RunHistoryViewModel::SelectedRunRecord::notFound;
        // Text in place of a date leaves the row in the table but keeps the record from being
        // read, so this is a failure and not a missing run.
        QTest::newRow("a record that does not read")
            << "UPDATE runs SET startedAt = 'soon'" << RunHistoryViewModel::SelectedRunRecord::failed;
    }
    void aMissingOrUnreadableRecordLeavesTheSummary()
    {
        QFETCH(QString, breakage);
        QFETCH(RunHistoryViewModel::SelectedRunRecord, record);
        model->reload();
        const Run stored = library->runs.at(2);
        // The damage comes after reload(), so the list still has the summary that has to remain on
        // screen.
        QVERIFY(library->exec(breakage));
        LogRecorder log;
        selectAndWait(stored.id);
        QCOMPARE(model->selectedRun(), RunSummary::of(stored).toRun());
        QCOMPARE(model->selectedRunRecord(), record);
        QVERIFY(!model->isSelectedRunComplete());
        // A record that is gone is an ordinary outcome and logs nothing; one that cannot be read
        // logs a single error.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(),
                 record == RunHistoryViewModel::SelectedRunRecord::failed ? 1 : 0);
    }

    void delayedReloadsMergeAndADirectReloadCancelsThem()
    {
        QSignalSpy runsChanged(model.get(), &RunHistoryViewModel::runsChanged);
        model->scheduleReload(30ms);
        // Takes the place of the 30 ms request, so the reload falls due at 5 ms: nothing happens
        // at 4 and it runs at 5.
        model->scheduleReload(5ms);
        QVERIFY(model->isReloadScheduled());
        clock.advance(4);
        QVERIFY(runsChanged.isEmpty());
        clock.advance(1);
        QCOMPARE(runsChanged.size(), 1);
        QVERIFY(!model->isReloadScheduled());
        // The replaced one comes due too, and reads nothing.
        clock.advance(30);
        QCOMPARE(runsChanged.size(), 1);

        // The direct reload does the work at once and drops the waiting one, so passing the ten
        // seconds leaves the count at 2.
        model->scheduleReload(10s);
        model->reload();
        QCOMPARE(runsChanged.size(), 2);
        QVERIFY(!model->isReloadScheduled());
        clock.advance(10'000);
        QCOMPARE(runsChanged.size(), 2);
    }

    void searchTrimsTheQueryAndMatchesListedTexts_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("found");
        // The three seeded runs in list order. The test sets "Launch post" to cancelled, which is
        // why both "stopped" and "cancelled" find it.
        const QStringList all{"Launch post", "Find sources", "Summarize paper"};
        QTest::newRow("empty") << "" << all;
        QTest::newRow("spaces only") << "   \n" << all;
        QTest::newRow("name, any case") << "FIND" << QStringList{"Find sources"};
        // Matches the status as it is shown on screen, after trimming; the next row matches the
        // stored name of the same status.
        QTest::newRow("stopped around spaces") << "  stopped " << QStringList{"Launch post"};
        QTest::newRow("raw status") << "cancelled" << QStringList{"Launch post"};
        QTest::newRow("error message") << "status 1" << QStringList{"Find sources"};
        // The output belongs to a seeded run but is not part of a summary, so the search cannot
        // find it. The same goes for the prompt text in the next row.
        QTest::newRow("text only in an output") << "Three findings" << QStringList{};
        QTest::newRow("text only in a prompt") << "Work on" << QStringList{};
        QTest::newRow("diacritics count") << "r\u00e9sum\u00e9" << QStringList{};
    }
    void searchTrimsTheQueryAndMatchesListedTexts()
    {
        QFETCH(QString, query);
        QFETCH(QStringList, found);
        Run cancelled = library->runs.at(2);
        cancelled.status = RunStatus::cancelled;
        save(cancelled);
        model->reload();
        QSignalSpy queryChanged(model.get(), &RunHistoryViewModel::searchQueryChanged);
        model->setSearchQuery(query);
        // A query of blanks filters nothing but is still a new value and is signalled. The empty
        // query equals the initial one, so it gives no signal.
        QCOMPARE(queryChanged.size(), query.isEmpty() ? 0 : 1);
        QCOMPARE(names(model->filteredRuns()), found);
    }

    void chainLineageTakesTheListedRunsOfTheChain_data()
    {
        QTest::addColumn<QString>("of");
        QTest::addColumn<QStringList>("lineage");
        QTest::newRow("the root") << "R" << QStringList{"R", "A", "B", "C"};
        QTest::newRow("a grandchild") << "C" << QStringList{"R", "A", "B", "C"};
        // A run without a root id forms a lineage of its own.
        QTest::newRow("outside any chain") << "S" << QStringList{"S"};
        // The root id is enough to bring X and Y together; the root run itself need not be listed.
        QTest::newRow("a run whose root is not listed") << "Y" << QStringList{"X", "Y"};
        QTest::newRow("an unlisted run naming no root") << "unlisted" << QStringList{"unlisted"};
    }
    void chainLineageTakesTheListedRunsOfTheChain()
    {
        QFETCH(QString, of);
        QFETCH(QStringList, lineage);
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        Run root = storedRun(QStringLiteral("R"), 0);
        // `chain` is the id of the chain's root, which every member carries, while `parent` is the
        // run directly above.
        const auto member = [&](const QString &name, int minute, int depth, const QUuid &parent,
                                const QUuid &chain) {
            Run run = storedRun(name, minute);
            run.parentRunId = parent;
            run.rootRunId = chain;
            run.chainDepth = depth;
            run.triggerType = RunOrigin::chained;
            return run;
        };
        const Run a = member(QStringLiteral("A"), 1, 1, root.id, root.id);
        const Run b = member(QStringLiteral("B"), 2, 1, root.id, root.id);
        const Run c = member(QStringLiteral("C"), 3, 2, a.id, root.id);
        const QUuid goneRoot = UuidText::generate();
        const Run x = member(QStringLiteral("X"), 5, 1, goneRoot, goneRoot);
        // Y starts a minute before its parent X, yet X, Y is expected, so the start time alone
        // cannot decide the order. With depths 1 and 2 the parent comes first.
        const Run y = member(QStringLiteral("Y"), 4, 2, x.id, goneRoot);
        const Run solo = storedRun(QStringLiteral("S"), 6);
        saveAll({root, a, b, c, x, y, solo});
        model->reload();
        QHash<QString, RunSummary> byName;
        for (const RunSummary &run : model->runs())
            byName.insert(run.promptNameSnapshot(), run);
        // Never stored, so it is missing from the model's list; the lineage must still contain the
        // run that was asked about.
        byName.insert(QStringLiteral("unlisted"), RunSummary::of(storedRun(QStringLiteral("unlisted"), 9)));
        QCOMPARE(names(model->chainLineage(byName.value(of))), lineage);
        // The detail page asks with its full record.
        QCOMPARE(names(model->chainLineage(byName.value(of).toRun())), lineage);
    }

    // Read errors keep what is shown; with nothing shown yet the lists stay empty.
    void failedReadsKeepThePublishedListsAndSaySoOnce()
    {
        model->reload();
        const QList<RunSummary> runs = model->runs();
        QVERIFY(RunArtifactRepository(library->pool())
                    .saveArtifact(artifact(library->runs.at(0).id, QStringLiteral("x.txt"), 1)));
        // The artifact was saved after the first reload, so a second one is needed to publish it
        // before the tables are taken away.
        model->reload();
        const auto artifacts = model->artifactsByRunID();
        QCOMPARE(artifacts.size(), 1);
        model->setSelectedID(runs.at(0).id());
        QTRY_VERIFY(model->isSelectedRunComplete());

        // Renaming both tables makes the list reads fail with an SQL error while the library stays
        // open. It is done only once there are lists and a selection to keep.
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE run_artifacts RENAME TO gone_artifacts")));
        QVERIFY(library->exec(QStringLiteral("ALTER TABLE runs RENAME TO gone_runs")));
        LogRecorder log;
        QSignalSpy runsChanged(model.get(), &RunHistoryViewModel::runsChanged);
        QSignalSpy artifactsChanged(model.get(), &RunHistoryViewModel::artifactsByRunIDChanged);
        model->reload();
        QCOMPARE(model->runs(), runs);
        QCOMPARE(model->artifactsByRunID(), artifacts);
        QCOMPARE(model->selectedID(), std::optional(runs.at(0).id()));
        // Lists that were kept are not announced as changed.
        QVERIFY(runsChanged.isEmpty() && artifactsChanged.isEmpty());
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        // One line for each of the two failed reads, the runs first and then the artifacts.
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("Failed to read the run history: ")),
                 qPrintable(lines.at(0)));
        QVERIFY2(lines.at(0).contains(QStringLiteral("no such table: runs")), qPrintable(lines.at(0)));
        QVERIFY2(lines.at(1).startsWith(QStringLiteral("Failed to read the artifacts of the run history: ")),
                 qPrintable(lines.at(1)));
        waitUntilIdle();

        // A second model over the same broken library has nothing published to keep, so its lists
        // stay empty instead of showing part of a result.
        RunHistoryViewModel fresh(library->pool(), *screenPool);
        fresh.reload();
        QVERIFY(fresh.runs().isEmpty());
        QVERIFY(fresh.artifactsByRunID().isEmpty());
    }

    // Reads still running when the model goes finish unheeded, over a library they keep open.
    void theModelMayGoWhileItsReadRuns()
    {
        LogRecorder log;
        model->reloadInBackground();
        model->setSelectedID(library->runs.at(0).id);
        // Destroyed while the list read and the record read may still be running or have results
        // queued. Neither may touch the model afterwards.
        model.reset();
        // Works without the model: the pool finishes its reads, and any event left for the
        // destroyed model must pass without effect.
        waitUntilIdle();
        QVERIFY(log.messages(AppLog::storage(), AppLog::Level::Error).isEmpty());
        // The reads left the library as they found it, open and readable.
        RunHistoryViewModel fresh(library->pool(), *screenPool, clock);
        fresh.reload();
        QCOMPARE(fresh.runs().size(), library->runs.size());
    }
};

// The QCoreApplication created here provides the event loop that the queued results and the QTRY
// checks depend on.
QTEST_GUILESS_MAIN(tst_RunHistoryViewModel)
#include "tst_RunHistoryViewModel.moc"
