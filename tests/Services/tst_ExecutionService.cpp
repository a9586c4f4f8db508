/*
 * Drives ExecutionService from the start of a run to its stored end: limits and queue counts,
 * recovery after a restart, usage accounting for resumed sessions, and shutdown. Most tests use a
 * fake adapter that can hold runs and release them, while the session tests use the registry's
 * adapters with small shell scripts as tools. Results are read from the stored runs, the service's
 * published state and its signals. Time moves only when a test advances the clock, but jobs and
 * writes run on other threads, so tests wait with QTRY_COMPARE, settle() or waitUntilEnded()
 * before they compare.
 */
#include "ExecutionServiceFixture.h"
#include "Utilities/AppInfo.h"
#include "Utilities/MonotonicClock.h"
#include "support/GuiThreadStatements.h"
#include "support/LogRecorder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

class tst_ExecutionService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsEmpty()
    {
        ExecutionServiceFixture f;
        QVERIFY(f.service->activeRuns().isEmpty());
        QVERIFY(f.service->workflowCommandsByRunID().isEmpty());
        QCOMPARE(f.service->queueSnapshot(), RunQueueSnapshot::empty());
        // Before the first update the time is the start of year 1 in UTC, the same distant past
        // that an empty snapshot carries, so any real update is later.
        QCOMPARE(f.service->lastRunUpdate(), QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
        QCOMPARE(RunQueueSnapshot::empty().updatedAt, MonotonicClock::distantPast());
    }

    void snapshotTexts()
    {
        QVERIFY(!RunQueueSnapshot::empty().hasWork());
        // The fields are pending, active and the time of the snapshot. Either count alone is
        // enough to have work. The text names them the other way round, so {0, 1} reads as 1
        // running and 0 queued.
        QVERIFY((RunQueueSnapshot{1, 0, {}}.hasWork()));
        QVERIFY((RunQueueSnapshot{0, 1, {}}.hasWork()));
        QCOMPARE((RunQueueSnapshot{0, 1, {}}.summaryText()), QStringLiteral("1 running \u00B7 0 queued"));
        // The counts are grouped by the default locale, so 1234567 becomes 1.234.567 in German.
        // That default belongs to the whole process, so it is saved here and put back for the
        // tests that follow.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE((RunQueueSnapshot{1234567, 2, {}}.summaryText()),
                 QStringLiteral("2 running \u00B7 1.234.567 queued"));
        QLocale::setDefault(saved);
    }

    void limitsFollowTheSettings()
    {
        ExecutionServiceFixture f;
        // Stored limits below 1 act as 1.
        f.settings.set(&AppSettings::globalConcurrency, 0);
        f.settings.set(&AppSettings::maxRunsPerMinute, 0);
        // Built after the zeros are stored, so the service meets them when it starts and not as a
        // later change.
        f.build();
        // A held adapter keeps each run that reaches it, so waiting() tells how many runs are
        // executing at the same time.
        f.adapter->hold();
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QList<QUuid> runs{f.start(prompt, profile), f.start(prompt, profile), f.start(prompt, profile)};
        QTRY_COMPARE(f.adapter->waiting(), 1);
        // The count is already 1 at this point. The pause gives a second run time to start wrongly
        // before the count is compared again.
        ExecutionServiceFixture::settle(20);
        QCOMPARE(f.adapter->waiting(), 1);

        // Raising both limits starts the waiting jobs with no new enqueue.
        f.settings.set(&AppSettings::maxRunsPerMinute, 60);
        // Both limits have to rise. The clock stands still, so the one start already made uses up
        // a rate of 1, and a concurrency of 3 alone would free nothing.
        f.settings.set(&AppSettings::globalConcurrency, 3);
        QTRY_COMPARE(f.adapter->waiting(), 3);
        // Three concurrent runs need at least 3 + 4 = 7 threads, so the pool keeps four beyond the
        // limit for other work.
        QVERIFY(f.pool.maxThreadCount() >= 3 + 4);
        // The pool never shrinks with the limit.
        const int threads = f.pool.maxThreadCount();
        f.settings.set(&AppSettings::globalConcurrency, 1);
        QCOMPARE(f.pool.maxThreadCount(), threads);
        // All three runs have started by now, so the limit of 1 set above does not keep them from
        // finishing.
        f.adapter->release();
        for (const QUuid &id : runs)
            QVERIFY(f.waitUntilEnded(id));
    }

    void perMinuteLimitWakesUpOnItsOwn()
    {
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::maxRunsPerMinute, 1);
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QUuid first = f.start(prompt, profile);
        const QUuid second = f.start(prompt, profile);
        QTRY_COMPARE(f.status(first), RunStatus::succeeded);
        ExecutionServiceFixture::settle(20);
        // The first run has ended, so concurrency is not what holds the second one back. Its start
        // would be the second within the same minute.
        QCOMPARE(f.status(second), RunStatus::queued);
        QCOMPARE(f.service->queueSnapshot().pending, qint64(1));
        // Nothing else happens; the window frees and the held run starts.
        f.clock.advance(60'001);
        QVERIFY(f.waitUntilEnded(second));
        QCOMPARE(f.status(second), RunStatus::succeeded);
    }

    void queueSnapshotFollowsTheRuns()
    {
        ExecutionServiceFixture f;
        // With one place, the first run is active and the second stays pending, which gives the 1
        // and 1 expected below.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        QSignalSpy published(f.service.get(), &ExecutionService::queueSnapshotChanged);
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QUuid first = f.start(prompt, profile);
        const QUuid second = f.start(prompt, profile);
        QTRY_COMPARE(f.adapter->waiting(), 1);
        ExecutionServiceFixture::settle();
        QCOMPARE(f.service->queueSnapshot().pending, qint64(1));
        QCOMPARE(f.service->queueSnapshot().active, qint64(1));
        QCOMPARE(f.service->queueSnapshot().summaryText(), QStringLiteral("1 running \u00B7 1 queued"));
        // Only a lower bound is checked, because several changes may be published separately or
        // together.
        QVERIFY(published.size() >= 2);

        // The time moves before the release, so the final snapshot carries a time that no earlier
        // snapshot had. The comparison below includes that time and fails if the last refresh is
        // missing.
        f.clock.advance(5000);
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(first));
        QVERIFY(f.waitUntilEnded(second));
        // The finaliser's refresh reads the counts after the queue counted the job finished.
        QCOMPARE(f.service->queueSnapshot(), (RunQueueSnapshot{0, 0, f.clock.now()}));
        QVERIFY(!f.service->queueSnapshot().hasWork());
    }

    void recoverySettlesEveryOpenRunOfAnEarlierProcess()
    {
        ExecutionServiceFixture f;
        // One run of this process, still running.
        f.adapter->hold();
        // This run is open in the store like the ones added below, but it is also among the
        // service's active runs. Recovery must tell the two apart and leave it running.
        const QUuid owned = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QTRY_COMPARE(f.adapter->waiting(), 1);

        // More open runs than one read brings, left by a process that is gone.
        const RunRepository runs(f.library.pool);
        QList<Run> left;
        for (int n = 0; n < 1205; ++n) {
            Run run;
            run.id = UuidText::generate();
            run.promptNameSnapshot = QStringLiteral("Old %1").arg(n);
            // Even numbers are queued and odd ones running, 603 and 602 of them, so both open
            // statuses are covered on a large scale.
            run.status = n % 2 ? RunStatus::running : RunStatus::queued;
            // Each run starts a little earlier than the one before, and the millisecond part
            // varies too. Run 1 starts 3601.001 seconds before now, run 1204 starts 4804.204
            // seconds before. Durations that were rounded to seconds would be noticed.
            run.startedAt = f.clock.now().addSecs(-3600 - n).addMSecs(-n % 1000);
            run.output = QStringLiteral("partial");
            QVERIFY(runs.saveRun(run).hasValue());
            left.append(run);
        }
        // A copy of an old run that already has a final status. Recovery must pass it over, or it
        // would replace a real result with a cancellation.
        Run finished = left.first();
        finished.id = UuidText::generate();
        finished.status = RunStatus::failed;
        QVERIFY(runs.saveRun(finished).hasValue());

        // Moves the time on from when the runs were saved, so the completion time can only come
        // from the recovery itself.
        f.clock.advance(1234);
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        f.service->recoverInterruptedRuns();
        // The whole recovery announces one update, not one for each of the 1205 runs.
        QCOMPARE(updates.size(), 1);

        const QDateTime now = f.clock.now();
        for (const Run &before : left) {
            const std::optional<Run> after = f.stored(before.id);
            QVERIFY(after);
            QCOMPARE(after->status, RunStatus::cancelled);
            QCOMPARE(after->errorMessage,
                     std::optional<QString>(QStringLiteral("Run stopped because ") + AppInfo::displayName() +
                                            QStringLiteral(" restarted.")));
            QCOMPARE(after->completedAt, std::optional<QDateTime>(now));
            // The duration runs from the stored start to the time of recovery. For run 1 that is
            // 3601001 + 1234 = 3602235 milliseconds.
            QCOMPARE(after->durationMs, std::optional<qint64>(before.startedAt.msecsTo(now)));
            QCOMPARE(after->output, QStringLiteral("partial"));
        }
        QCOMPARE(f.status(finished.id), RunStatus::failed);
        QCOMPARE(f.status(owned), RunStatus::running);
        QVERIFY(f.service->activeRuns().contains(owned));

        f.adapter->release();
        QVERIFY(f.waitUntilEnded(owned));
        QCOMPARE(f.status(owned), RunStatus::succeeded);
    }

    void recoveryWithNothingOpenWritesNothing()
    {
        ExecutionServiceFixture f;
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        f.service->recoverInterruptedRuns();
        QCOMPARE(updates.size(), 0);
        QCOMPARE(f.service->lastRunUpdate(), MonotonicClock::distantPast());

        // An unreadable run table counts as none, silently.
        QVERIFY(f.library.exec(QStringLiteral("ALTER TABLE runs RENAME TO hidden_runs")));
        LogRecorder log;
        f.service->recoverInterruptedRuns();
        QCOMPARE(updates.size(), 0);
        QVERIFY(log.entries().isEmpty());
    }

    void failedWriteIsLoggedAndTheStartGoesOn()
    {
        ExecutionServiceFixture f;
        // The trigger aborts an insert only when the run carries this prompt name, so the write
        // fails in the database itself while the rest of the library keeps working.
        QVERIFY(f.library.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON runs "
                                              "WHEN NEW.promptNameSnapshot = 'Refused' "
                                              "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")));
        const Prompt prompt =
            f.prompt(QStringLiteral("Go."), [](Prompt &p) { p.name = QStringLiteral("Refused"); });
        // Held so that the run is still active when the checks below look for it.
        f.adapter->hold();
        LogRecorder log;
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        const QUuid id = f.start(prompt, f.profile());
        // The insert happens on another thread. Without this wait the log could be read before the
        // failure was reported.
        f.service->ledger().waitForWrites();
        // Published although its row is missing.
        QVERIFY(f.service->activeRuns().contains(id));
        // The update is announced even though the write failed, so views still refresh for a run
        // that exists only in memory.
        QCOMPARE(updates.size(), 1);
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines.first().startsWith(
                QStringLiteral("Failed to persist run %1 with status queued: ").arg(UuidText::format(id))),
            qPrintable(lines.first()));
        QVERIFY(lines.first().contains(QStringLiteral("refused by the test")));
        f.adapter->release();
    }

    // A run's changes are committed on the database thread: lastRunUpdate moves only after the
    // commit, and a change writes only the columns it changed, never the snapshots again.
    void changesCommitOffTheGuiThreadInTheirOwnColumns()
    {
        ExecutionServiceFixture f;
        // SQLite fires an UPDATE OF trigger whenever a listed column is named in the statement,
        // even if its value stays the same. Writing a snapshot back unchanged would therefore add
        // a row to rewritten too.
        QVERIFY(f.library.exec(QStringLiteral(
            "CREATE TABLE rewritten(id TEXT); "
            "CREATE TRIGGER watch AFTER UPDATE OF promptSnapshot, promptDataSnapshot, aiProfileSnapshot, "
            "inputSnapshot, variableValuesSnapshot, output ON runs BEGIN INSERT INTO rewritten VALUES "
            "(NEW.id); END")));
        f.adapter->hold();
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QCOMPARE(updates.size(), 0); // announced only once committed, by a queued signal
        // Only this status read stands between the count of 0 and the count of 1, so it waits for
        // the insert and lets its queued signal through.
        QCOMPARE(f.status(id), RunStatus::queued);
        QCOMPARE(updates.size(), 1);
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(f.status(id), RunStatus::succeeded);
        const auto rewrites = f.library.pool->read([](DatabaseConnection &db) {
            return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM rewritten"));
        });
        QVERIFY(rewrites);
        // The end writes the output once; no snapshot is written after the insert.
        QCOMPARE(rewrites->value_or(-1), 1);
    }

    void liveRunLookup()
    {
        ExecutionServiceFixture f;
        f.adapter->hold();
        const QUuid running = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QTRY_COMPARE(f.adapter->waiting(), 1);
        QCOMPARE(f.service->ledger().liveRun(running)->status, RunStatus::running);

        // A final stored status wins over the copy in memory, and drops it.
        Run stopped = *f.stored(running);
        stopped.status = RunStatus::cancelled;
        // This writes the final status to the store alone. The copy in memory still says running,
        // which is the conflict that the lookup below has to settle.
        f.service->ledger().persistRun(stopped);
        QSignalSpy changed(f.service.get(), &ExecutionService::activeRunsChanged);
        // The lookup has a side effect: on finding the final status it removes the run from the
        // active ones and announces that once.
        QCOMPARE(f.service->ledger().liveRun(running), std::nullopt);
        QVERIFY(!f.service->activeRuns().contains(running));
        QCOMPARE(changed.size(), 1);
        // A finaliser arriving later leaves it as it is.
        f.jobHost().markRunSucceeded(running, RunResult{QStringLiteral("late"), 0, std::nullopt, {}},
                                     std::nullopt, 5);
        QCOMPARE(f.stored(running)->status, RunStatus::cancelled);
        QCOMPARE(f.stored(running)->output, QString());

        // Stored as queued and not in memory: the stored record.
        Run queued;
        // The status is left at its default, which is queued, and the run never passes through the
        // service's start, so memory knows nothing of it.
        queued.id = UuidText::generate();
        queued.promptNameSnapshot = QStringLiteral("Elsewhere");
        queued.startedAt = f.clock.now();
        f.service->ledger().persistRun(queued);
        QCOMPARE(f.service->ledger().liveRun(queued.id)->promptNameSnapshot, QStringLiteral("Elsewhere"));
        // Neither stored nor in memory.
        QCOMPARE(f.service->ledger().liveRun(UuidText::generate()), std::nullopt);
        f.adapter->release();
    }

    void triggerSoundRestarts()
    {
        ExecutionServiceFixture f;
        // The first call only rewinds and plays. The second finds the same sound in use, so it
        // stops it before rewinding, or the repeat might not be heard from its beginning. The
        // completed sound that follows does not stop the errored one.
        f.service->playTriggerSound(TriggerSound::errored);
        f.service->playTriggerSound(TriggerSound::errored);
        f.service->playTriggerSound(TriggerSound::completed);
        QCOMPARE(f.sounds.log,
                 (QStringList{"errored position 0", "errored play", "errored stop", "errored position 0",
                              "errored play", "completed position 0", "completed play"}));
        // A sound that could not be loaded plays nothing.
        f.sounds.log.clear();
        f.sounds.unloadable.append(TriggerSound::started);
        f.service->playTriggerSound(TriggerSound::started);
        QVERIFY(f.sounds.log.isEmpty());
        // The later form plays in a later turn.
        f.service->playTriggerSoundLater(TriggerSound::completed);
        // Nothing may play inside the call itself; settle() then lets the later turn happen.
        QVERIFY(f.sounds.log.isEmpty());
        ExecutionServiceFixture::settle();
        QCOMPARE(f.sounds.played(), QStringList{"completed"});
    }

    void openRunHistoryAfterRunPreference()
    {
        ExecutionServiceFixture f;
        QCOMPARE(ExecutionService::openRunHistoryAfterRunKey(), QStringLiteral("openRunHistoryAfterRun"));
        QVERIFY(!f.service->openRunHistoryAfterRun());
        f.service->setOpenRunHistoryAfterRun(true);
        // The preference is kept as the plain text true under the key, so the stored form is
        // checked as well as the getter.
        QCOMPARE(f.defaults.data(QStringLiteral("openRunHistoryAfterRun")),
                 std::optional<QByteArray>("true"));
        QVERIFY(f.service->openRunHistoryAfterRun());
        f.service->setOpenRunHistoryAfterRun(false);
        QVERIFY(!f.service->openRunHistoryAfterRun());
    }

    // Tools that report a resumed session's running totals: each stored run keeps its own share,
    // and its metadata the figures as reported.
    void resumedSessionsStoreEachRunsShare_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<QList<int>>("statuses"); // exit statuses of the fake tool
        QTest::addColumn<QList<qint64>>("inputs");
        QTest::addColumn<QList<qint64>>("outputs");
        QTest::addColumn<QList<double>>("costs"); // -1: none

        // Builds the JSON that the fake tool prints. The cost comes as text, so the reply holds
        // exactly the digits in the table and not a formatted double.
        const auto claude = [](qint64 in, qint64 out, const char *cost, bool budget) {
            const QString models =
                QStringLiteral("\"modelUsage\":{\"m\":{\"inputTokens\":%1,\"outputTokens\":%2,"
                               "\"costUSD\":%3}}")
                    .arg(in)
                    .arg(out)
                    .arg(QLatin1String(cost));
            // A result that ends on the budget limit has "usage" all zeros.
            const QString usage =
                budget ? QStringLiteral("{\"input_tokens\":0,\"output_tokens\":0}")
                       : QStringLiteral("{\"input_tokens\":%1,\"output_tokens\":%2}").arg(in).arg(out);
            // The six values go in with a single arg() call, which replaces all places at once. A
            // percent sign inside an inserted value is therefore not taken for another place.
            return QStringLiteral(
                       "{\"type\":\"result\",\"subtype\":\"%1\",\"is_error\":%2,%3\"session_id\":\"sess-1\","
                       "\"total_cost_usd\":%4,\"usage\":%5,%6}")
                .arg(budget ? u"error_max_budget_usd" : u"success", budget ? u"true" : u"false",
                     budget ? QStringLiteral("\"errors\":[\"Reached maximum budget\"],")
                            : QStringLiteral("\"result\":\"ok\","),
                     QLatin1String(cost), usage, models);
        };
        // The tool reports running totals and the test expects differences. Input goes 100, 250,
        // 400 and is stored as 100, 150, 150; output goes 10, 30, 45 and is stored as 10, 20, 15.
        // The last reply has zeros in usage and exit status 1, so its share must come from
        // modelUsage and be kept although the run failed.
        QTest::newRow("claude --resume, the last run on its budget limit")
            << int(AIBackend::claudeCLI)
            << QStringList{claude(100, 10, "0.1", false), claude(250, 30, "0.25", false),
                           claude(400, 45, "0.4", true)}
            << QList<int>{0, 0, 1} << QList<qint64>{100, 150, 150} << QList<qint64>{10, 20, 15}
            << QList<double>{0.1, 0.15, 0.15};

        // Three JSON events, one to a line: the thread's id, the answer and the usage. The thread
        // id matches the session id in the profile, so each run belongs to the same session.
        const auto codex = [](qint64 in, qint64 out) {
            return QStringLiteral(
                       "{\"type\":\"thread.started\",\"thread_id\":\"sess-1\"}\n"
                       "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"ok\"}}\n"
                       "{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":%1,\"cached_input_tokens\":"
                       "0,"
                       "\"output_tokens\":%2,\"reasoning_output_tokens\":0}}\n")
                .arg(in)
                .arg(out);
        };
        // The token totals are the same as in the row above, but these replies name no cost, so
        // each run is expected to store none.
        QTest::newRow("codex exec resume")
            << int(AIBackend::codexCLI) << QStringList{codex(100, 10), codex(250, 30), codex(400, 45)}
            << QList<int>{0, 0, 0} << QList<qint64>{100, 150, 150} << QList<qint64>{10, 20, 15}
            << QList<double>{-1, -1, -1};
    }
    void resumedSessionsStoreEachRunsShare()
    {
        QFETCH(int, backend);
        QFETCH(QStringList, replies);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<qint64>, inputs);
        QFETCH(QList<qint64>, outputs);
        QFETCH(QList<double>, costs);
        ExecutionServiceFixture f;
        // Replaces the fake adapter with the registry's own, so the replies go through the real
        // parsing for each tool.
        f.build([](ExecutionService::Environment &environment) {
            environment.adapterLookup = AIBackendRegistry::adapter;
        });
        const ScriptFolder &folder = f.login.folder();
        const bool isClaude = AIBackend(backend) == AIBackend::claudeCLI;
        // The script prints one file and exits with the number held in another. Both are read when
        // it runs, so one script serves every round and the loop only rewrites the files.
        const QString tool = folder.writeScript(
            isClaude ? QStringLiteral("claude") : QStringLiteral("codex"),
            QStringLiteral("cat \"%1\"\nexit \"$(cat \"%2\")\"\n")
                .arg(folder.filePath(QStringLiteral("reply")), folder.filePath(QStringLiteral("status"))));
        // The fixed session id makes each run resume the same session. Each tool reads it from its
        // own key.
        const AIProfile profile =
            f.profile(AIBackend(backend),
                      {{QStringLiteral("executablePath"), tool},
                       {isClaude ? QStringLiteral("claude.sessionID") : QStringLiteral("codex.sessionID"),
                        QStringLiteral("sess-1")}});
        const Prompt prompt = f.prompt(QStringLiteral("Go on."));

        QList<QUuid> ids;
        for (qsizetype i = 0; i < replies.size(); ++i) {
            folder.writeFile(QStringLiteral("reply"), replies[i].toUtf8());
            folder.writeFile(QStringLiteral("status"), QByteArray::number(statuses[i]));
            // Gives each run a later start than the one before, so the order of runs within the
            // session is clear.
            f.clock.advance(1000);
            ids.append(f.start(prompt, profile));
            QVERIFY(f.waitUntilEnded(ids.last(), 20000));

            const Run run = *f.stored(ids.last());
            QCOMPARE(run.status, statuses[i] == 0 ? RunStatus::succeeded : RunStatus::failed);
            QCOMPARE(run.sessionId, std::optional<QString>(QStringLiteral("sess-1")));
            QCOMPARE(run.inputTokens, std::optional<qint64>(inputs[i]));
            QCOMPARE(run.outputTokens, std::optional<qint64>(outputs[i]));
            QCOMPARE(run.totalTokens, std::optional<qint64>(inputs[i] + outputs[i]));
            if (costs[i] < 0) {
                QCOMPARE(run.costUsd, std::nullopt);
            } else {
                QVERIFY(run.costUsd);
                // Differences of decimal costs are not exact in binary: 0.4 - 0.25 is not quite
                // 0.15. A small tolerance absorbs that.
                QVERIFY2(qAbs(*run.costUsd - costs[i]) < 1e-9, qPrintable(QString::number(*run.costUsd)));
            }

            // Missing metadata ends up as an empty object here, so the comparisons below fail with
            // a message and nothing is dereferenced.
            const QJsonObject accounting =
                QJsonDocument::fromJson(run.tokenMetadataJson.value_or(QString()).toUtf8())
                    .object()
                    .value(u"sessionAccounting")
                    .toObject();
            // The first run has no predecessor, so its totals count in full. Each later run stores
            // the difference and names the run it was measured against.
            QCOMPARE(accounting.value(u"counted").toString(),
                     i == 0 ? QStringLiteral("sessionTotals") : QStringLiteral("difference"));
            QCOMPARE(accounting.value(u"previousRunID").toString(),
                     i == 0 ? QString() : UuidText::format(ids[i - 1]));
            // The reported figures are the running totals.
            const QJsonObject reported = accounting.value(u"reported").toObject();
            // Adding up the shares so far gives back the total that the tool reported. In the
            // third round that is 100 + 150 + 150 = 400.
            qint64 reportedInput = 0;
            for (qsizetype j = 0; j <= i; ++j)
                reportedInput += inputs[j];
            QCOMPARE(reported.value(u"inputTokens").toInteger(), reportedInput);
        }
    }

    // A resumed run's end reads the session's earlier runs where its backend ran (through the
    // session's index): the GUI thread starts no statement on the runs table from the run's start to
    // its end, and the run still keeps its own share.
    void resumedRunEndReadsNoRunOnTheGuiThread()
    {
        ExecutionServiceFixture f;
        GuiThreadStatements statements;
        DatabasePool::Configuration configuration;
        // The recorder wraps the usual preparation of a connection, so it can watch the
        // connections this pool opens while they are otherwise set up as normal.
        configuration.prepare = statements.preparation(
            [](DatabaseConnection &db) { return DatabaseConnection::prepare(db, std::nullopt); });
        auto pool = DatabasePool::open(f.library.filePath(), configuration);
        QVERIFY(pool);
        // Must be set before build(), so that the service is built on the recorded pool.
        f.servicePool = *pool;
        f.build([](ExecutionService::Environment &environment) {
            environment.adapterLookup = AIBackendRegistry::adapter;
        });
        const ScriptFolder &folder = f.login.folder();
        const QString tool =
            folder.writeScript(QStringLiteral("claude"),
                               QStringLiteral("cat \"%1\"\n").arg(folder.filePath(QStringLiteral("reply"))));
        const AIProfile profile =
            f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool},
                                             {QStringLiteral("claude.sessionID"), QStringLiteral("sess-1")}});
        const Prompt prompt = f.prompt(QStringLiteral("Go on."));
        // These replies carry no modelUsage, so the share is worked out from the usage figures.
        const auto reply = [](int input) {
            return QStringLiteral(
                       "{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                       "\"result\":\"ok\",\"session_id\":\"sess-1\",\"usage\":{\"input_tokens\":%1,"
                       "\"output_tokens\":1}}")
                .arg(input)
                .toUtf8();
        };
        QList<QUuid> ids;
        for (const int input : {100, 250}) {
            folder.writeFile(QStringLiteral("reply"), reply(input));
            f.clock.advance(1000);
            // Recording covers a run from its start until it has ended. The second round matters
            // most, since only then is there an earlier run to read.
            statements.start();
            ids.append(f.start(prompt, profile));
            // The fixture reads the ended run through a pool of its own, which is not recorded.
            QVERIFY(f.waitUntilEnded(ids.last(), 20000));
            const QStringList onGuiThread = statements.stop();
            // The word boundaries match runs as a whole name, so a longer identifier that merely
            // contains it is not counted.
            const QStringList ofRuns = onGuiThread.filter(QRegularExpression(QStringLiteral("\\bruns\\b")));
            QVERIFY2(ofRuns.isEmpty(), qPrintable(ofRuns.join(u'\n')));
        }
        const Run second = *f.stored(ids.last());
        // The second reply reports 250 and the first reported 100, which leaves 150. Together with
        // the first run's id in the metadata, this shows that the earlier run was read after all,
        // only not on the GUI thread.
        QCOMPARE(second.inputTokens, std::optional<qint64>(150));
        QVERIFY(second.tokenMetadataJson->contains(UuidText::format(ids.first())));
    }

    void shutdownStopsRunningJobs()
    {
        ExecutionServiceFixture f;
        // The adapter is not released anywhere in this test, so the run can end only by being
        // stopped.
        f.adapter->hold();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QTRY_COMPARE(f.adapter->waiting(), 1);
        // No deadline to fall back on: it returns because the stopped run ended.
        f.service->shutdown(std::chrono::hours(1), std::chrono::hours(1));
        QCOMPARE(f.status(id), RunStatus::cancelled);
        // The stored message tells a run stopped by quitting from one that recovery cancels at the
        // next start, which gets a different text.
        QCOMPARE(f.stored(id)->errorMessage, std::optional<QString>(ExecutionService::quitMessage()));
        QCOMPARE(f.service->queueSnapshot().active, qint64(0));
    }
};

QTEST_GUILESS_MAIN(tst_ExecutionService)
#include "tst_ExecutionService.moc"
