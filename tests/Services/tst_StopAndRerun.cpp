/*
 * Drives an execution service through stopping runs and starting old ones again. A test starts
 * runs through the fixture, whose adapter can hold them and whose clock it can move, then cancels
 * or re-runs and compares the stored run records, the queue counts, the adapter's calls and the
 * sounds. Stopping marks the record first, and what the job does afterwards must not change it. A
 * re-run rebuilds prompt, profile and inputs from the old run's snapshots, with fallbacks when
 * these cannot be used. Since work proceeds in the event loop, tests wait for a state before they
 * act on it.
 */
#include "ExecutionServiceFixture.h"
#include "Services/Execution/RunSnapshots.h"
#include "Storage/RunRepository.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Gives -1 when the runs cannot be fetched, so that a failed read does not look like an empty
// store. The limit is far above what a test here creates.
qsizetype storedRunCount(ExecutionServiceFixture &f)
{
    const auto runs = f.committedRuns().fetchRecentRuns(100000);
    return runs ? runs->size() : -1;
}

// Writes the record straight to the database, past the service, for a past run that was never
// executed.
bool saveRun(ExecutionServiceFixture &f, const Run &run)
{
    return RunRepository(f.library.pool).saveRun(run).hasValue();
}

// Calls cancelRun and lets the event loop run until it has finished.
bool stop(ExecutionServiceFixture &f, const QUuid &id)
{
    bool done = false;
    f.service->cancelRun(id, [&done] { done = true; });
    // The deadline turns a callback that does not come into a false result, which fails the
    // caller's QVERIFY, where an open loop would hang the test.
    QDeadlineTimer deadline(5000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done;
}

// Absent or invalid JSON, or JSON that is not an object, gives an empty object. Looking up a value
// in it then yields an empty string, and the comparison in the test fails cleanly.
QJsonObject object(const std::optional<QByteArray> &json)
{
    return json ? QJsonDocument::fromJson(*json).object() : QJsonObject();
}

// Aborts with qFatal on failure because QVERIFY returns without a value and so cannot be used in a
// function that returns one. The file is closed, and its data written out, when the QFile goes out
// of scope.
QString writeFile(const QTemporaryDir &dir, const QString &name)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write("data") != 4)
        qFatal("the input file was not written");
    return file.fileName();
}

} // namespace

// The class has no data members: each test that needs the service builds its own fixture as a
// local, so the tests do not depend on their order.
class tst_StopAndRerun : public QObject {
    Q_OBJECT

private:
    // A finished run of a stored prompt with a text and a file input, started by a trigger inside
    // a chain, so that a re-run has something to leave out.
    struct FinishedRun {
        // The prompt as it was when the run started; tests edit a copy of it and compare the
        // re-run with this one.
        Prompt prompt;
        // The profile as read back from the repository.
        AIProfile profile;
        // The record as stored after the run has ended.
        Run run;
    };
    // The optional adjust callback goes to the fixture's prompt helper, so its changes are in the
    // prompt before the run starts and thus in the run's snapshot too.
    static FinishedRun finishedRun(ExecutionServiceFixture &f, const QTemporaryDir &dir,
                                   const std::function<void(Prompt &)> &adjust = {})
    {
        FinishedRun finished;
        finished.prompt = f.prompt(QStringLiteral("Summarise."), adjust);
        // The fetch result is unwrapped twice: once for a read that succeeded, once for a profile
        // that was found. Reading it back gives the form a later fetch returns, which the tests
        // compare with.
        finished.profile = **f.profileRepository().fetchProfile(f.profile().id);
        RunStartOptions options;
        options.origin = RunOrigin::automated;
        options.triggerID = UuidText::generate();
        options.triggerName = QStringLiteral("Inbox");
        // At chain depth 1 the parent is also the root, so both get the same id. The ids are made
        // up and belong to no stored run.
        options.parentRunID = UuidText::generate();
        options.rootRunID = options.parentRunID;
        options.chainDepth = 1;
        const QUuid id =
            f.start(finished.prompt, finished.profile,
                    {ExecutionServiceFixture::textInput(QStringLiteral("notes")),
                     ExecutionServiceFixture::fileInput(writeFile(dir, QStringLiteral("in.txt")))},
                    options);
        if (!f.waitUntilEnded(id))
            qFatal("the first run did not end");
        finished.run = *f.stored(id);
        return finished;
    }

private Q_SLOTS:
    void stoppingAQueuedRun()
    {
        ExecutionServiceFixture f;
        // With one slot and a held adapter the first run occupies the queue, so the second one
        // must wait in it.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QUuid running = f.start(prompt, profile);
        const QUuid waiting = f.start(prompt, profile);
        // Both states are awaited before stopping: one run inside the adapter and one pending.
        // Otherwise the stop could meet the second run before it was queued.
        QTRY_COMPARE(f.adapter->waiting(), 1);
        QTRY_COMPARE(f.service->queueSnapshot().pending, qint64(1));
        QVERIFY(f.service->isRunActive(waiting));

        // Moves the clock after both runs were started, so the stopped run must show a duration of
        // exactly 1500 ms and end at the clock's present time.
        f.clock.advance(1500);
        QVERIFY(stop(f, waiting));
        const std::optional<Run> run = f.stored(waiting);
        QCOMPARE(run->status, RunStatus::cancelled);
        QCOMPARE(run->errorMessage, std::optional<QString>(QStringLiteral("Run stopped by user.")));
        QCOMPARE(run->durationMs, std::optional<qint64>(1500));
        QCOMPARE(run->completedAt, std::optional<QDateTime>(f.clock.now()));
        QVERIFY(!f.service->activeRuns().contains(waiting));
        QVERIFY(!f.service->isRunActive(waiting));
        // Polled, since the record may already be cancelled while the queue still counts the job.
        QTRY_COMPARE(f.service->queueSnapshot().pending, qint64(0));

        // Frees the only slot. If the stopped job were still queued it would start now, and the
        // adapter would count a second call.
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(running));
        ExecutionServiceFixture::settle(10);
        // The stopped job never ran.
        QCOMPARE(f.adapter->calls(), 1);
        QCOMPARE(f.status(waiting), RunStatus::cancelled);
    }

    // A screen that reacts to the new run at once stops it before its job reached the queue: the
    // queue does not know it yet, the run is marked anyway and the job is dropped when it arrives.
    void stoppingARunBeforeItsJobArrives()
    {
        ExecutionServiceFixture f;
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        bool done = false;
        // Declared after the fixture and the flag, so it is destroyed first and cuts the
        // connection before the locals the lambda refers to are gone.
        QObject context;
        connect(f.service.get(), &ExecutionService::activeRunsChanged, &context, [&] {
            // The signal also comes when a run leaves the active list. The size check makes sure
            // there is a key to read, and the flag prevents another cancel once the first has
            // finished.
            if (f.service->activeRuns().size() == 1 && !done) {
                // The id that start returns is not in scope here, so it is taken from the active
                // runs, where this run is the sole entry.
                const QUuid id = f.service->activeRuns().constBegin().key();
                QVERIFY(f.service->isRunActive(id));
                f.service->cancelRun(id, [&done] { done = true; });
            }
        });
        const QUuid id = f.start(prompt, profile);
        QTRY_VERIFY(done);
        // Gives the job time to reach the queue after the stop; only then do the zero counts below
        // show that it was dropped.
        ExecutionServiceFixture::settle(20);
        QCOMPARE(f.status(id), RunStatus::cancelled);
        QCOMPARE(f.stored(id)->errorMessage,
                 std::optional<QString>(ExecutionService::stoppedByUserMessage()));
        QCOMPARE(f.adapter->calls(), 0);
        QCOMPARE(f.service->queueSnapshot().pending, qint64(0));
        QCOMPARE(f.service->queueSnapshot().active, qint64(0));
    }

    // Tries both ways of stopping. The callback of cancelRun must come even though there is
    // nothing to stop, or a caller waiting for it would wait in vain.
    void stoppingAFinishedRunChangesNothing()
    {
        ExecutionServiceFixture f;
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QVERIFY(f.waitUntilEnded(id));
        const Run before = *f.stored(id);
        QVERIFY(!f.service->isRunActive(id));
        // Drops the sounds of the run itself, so that what is in the log later can only come from
        // the stop. The signal spy is created after the run's end for the same reason.
        f.sounds.log.clear();

        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        f.service->stopRunIfActive(id);
        QVERIFY(stop(f, id));
        ExecutionServiceFixture::settle(10);
        QCOMPARE(*f.stored(id), before);
        QCOMPARE(updates.size(), 0);
        QVERIFY(f.sounds.log.isEmpty());
        // An id nobody knows is no run either.
        QVERIFY(!f.service->isRunActive(UuidText::generate()));
    }

    void stopRunIfActiveStopsInALaterTurn()
    {
        ExecutionServiceFixture f;
        f.adapter->hold();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QTRY_COMPARE(f.adapter->waiting(), 1);
        f.service->stopRunIfActive(id);
        // Checked without returning to the event loop: the call has only scheduled the stop. A
        // caller must not expect the record to have changed when stopRunIfActive returns.
        QCOMPARE(f.status(id), RunStatus::running);
        QTRY_COMPARE(f.status(id), RunStatus::cancelled);
        // The adapter was never released, so the stop alone has to bring the held run to its end.
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(f.stored(id)->errorMessage,
                 std::optional<QString>(ExecutionService::stoppedByUserMessage()));
    }

    // The real claude adapter on a fake tool: the stop marks the run at once, the tool gets SIGINT,
    // and the job's own end afterwards writes nothing and plays nothing.
    void stoppingARunningTool()
    {
        ExecutionServiceFixture f;
        // The sleep delays the tool's exit, which leaves time to look at the record before the job
        // ends. 130 is the shell's usual code for an end by SIGINT, 128 + 2.
        const QUuid id = f.startOnFakeClaude(QStringLiteral("sleep 0.3; exit 130"));
        const ScriptFolder &folder = f.login.folder();
        // The tool must be up before the stop, or there would be no process to receive the signal.
        QVERIFY(folder.waitForFile(QStringLiteral("started"), 20000));
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), RunStatus::running, 20000);

        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        QVERIFY(stop(f, id));
        // Marked before the tool has ended.
        QCOMPARE(f.status(id), RunStatus::cancelled);
        // Keeps the whole record, so that a later write by the ending job would show in any field,
        // be it status, message or time.
        const Run marked = *f.stored(id);
        QVERIFY(f.waitUntilEnded(id, 20000));
        QVERIFY(folder.waitForFile(QStringLiteral("signals")));
        ExecutionServiceFixture::settle(20);

        QCOMPARE(folder.read(QStringLiteral("signals")).trimmed(), QByteArray("INT"));
        QCOMPARE(*f.stored(id), marked);
        // The spy was set up while the tool was running, so the single update is the one from the
        // stop; a second would come from the job's end.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.sounds.played(), (QStringList{"started", "errored"}));
    }

    // The old run carries a trigger, a parent and a chain depth of 1. The new one must drop all of
    // these, or it would look like a part of the old chain, while prompt, inputs and profile carry
    // over.
    void rerunStartsANewManualRun()
    {
        ExecutionServiceFixture f;
        QTemporaryDir dir;
        const FinishedRun old = finishedRun(f, dir);
        // Changes after the run do not reach the re-run: it runs from the snapshots.
        Prompt edited = old.prompt;
        edited.name = QStringLiteral("Renamed");
        QVERIFY(PromptRepository(f.library.pool).updatePromptPreservingCode(edited));

        const auto id = f.service->rerun(old.run);
        // The error may only be read when there is no id, hence the condition inside the message.
        QVERIFY2(id, qPrintable(id ? QString() : id.error().description()));
        QVERIFY(*id != old.run.id);
        QVERIFY(f.waitUntilEnded(*id));
        const Run run = *f.stored(*id);
        QCOMPARE(run.status, RunStatus::succeeded);
        QCOMPARE(run.triggerType, RunOrigin::manual);
        QCOMPARE(run.triggerID, std::nullopt);
        QCOMPARE(run.triggerNameSnapshot, std::nullopt);
        QCOMPARE(run.parentRunId, std::nullopt);
        QCOMPARE(run.rootRunId, std::nullopt);
        QCOMPARE(run.chainDepth, qint64(0));
        QCOMPARE(run.promptID, std::optional<QUuid>(old.prompt.id));
        // The stored prompt is called "Renamed" by now, so the old name proves that the snapshot
        // was used.
        QCOMPARE(run.promptNameSnapshot, old.prompt.name);
        QCOMPARE(run.inputSnapshot, old.run.inputSnapshot);
        QCOMPARE(run.inputSummary, QStringLiteral("notes, in.txt"));
        QCOMPARE(f.adapter->requests().last().profile, old.profile);
        // The old run stays as it was.
        QCOMPARE(*f.stored(old.run.id), old.run);
    }

    void rerunPromptFallbacks_data()
    {
        QTest::addColumn<QString>("snapshot"); // "keep", "broken" or "none"
        QTest::addColumn<bool>("promptDeleted");
        QTest::addColumn<QString>("expectedSource");
        QTest::newRow("data snapshot") << QStringLiteral("keep") << false << QStringLiteral("snapshot");
        QTest::newRow("broken snapshot, stored prompt")
            << QStringLiteral("broken") << false << QStringLiteral("stored");
        QTest::newRow("no snapshot, prompt deleted")
            << QStringLiteral("none") << true << QStringLiteral("new");
    }

    void rerunPromptFallbacks()
    {
        QFETCH(QString, snapshot);
        QFETCH(bool, promptDeleted);
        QFETCH(QString, expectedSource);
        ExecutionServiceFixture f;
        QTemporaryDir dir;
        // Icon and colour differ from the defaults expected of a newly built prompt, so the last
        // row can tell a default from a value that was carried over.
        const FinishedRun old = finishedRun(f, dir, [](Prompt &p) {
            p.iconEmoji = QStringLiteral("📄");
            p.colorToken = PromptColorToken::pink;
        });
        // Only the stored prompt gets this path. In the checks below, no path means the snapshot
        // was used and "~/later.md" means the stored prompt was.
        Prompt edited = old.prompt;
        edited.outputFilePath = QStringLiteral("~/later.md");
        QVERIFY(PromptRepository(f.library.pool).updatePromptPreservingCode(edited));
        if (promptDeleted)
            QVERIFY(PromptRepository(f.library.pool).deletePrompt(old.prompt.id));
        Run run = old.run;
        // Name and text are set apart from those in the data snapshot, so the checks show which of
        // the two a prompt was built from.
        run.promptNameSnapshot = QStringLiteral("Weekly Report: Draft");
        run.promptSnapshot = QStringLiteral("Text as sent.");
        // The broken JSON ends before its closing brace. It counts like a missing snapshot and
        // leads to the next source, not to an error.
        if (snapshot == u"broken")
            run.promptDataSnapshot = QByteArray("{\"name\": 3");
        else if (snapshot == u"none")
            run.promptDataSnapshot = std::nullopt;

        // Asks for the prompt alone, without starting a run, so that its fields can be compared
        // directly.
        const auto prompt = f.service->entry().rerunPrompt(run);
        QVERIFY(prompt);
        if (expectedSource == u"snapshot") {
            QCOMPARE(prompt->name, old.prompt.name);
            QCOMPARE(prompt->promptText, QStringLiteral("Summarise."));
            QCOMPARE(prompt->outputFilePath, std::nullopt);
        } else if (expectedSource == u"stored") {
            // A mix of two sources: id, icon and output path come from the stored prompt, while
            // name and text come from the run, so the text that was sent then is sent again.
            QCOMPARE(prompt->id, old.prompt.id);
            QCOMPARE(prompt->name, run.promptNameSnapshot);
            QCOMPARE(prompt->promptText, run.promptSnapshot);
            QCOMPARE(prompt->outputFilePath, std::optional<QString>(QStringLiteral("~/later.md")));
            QCOMPARE(prompt->iconEmoji, QStringLiteral("📄"));
        } else {
            QVERIFY(prompt->id != old.prompt.id);
            QCOMPARE(prompt->projectID, f.project.id);
            QCOMPARE(prompt->name, run.promptNameSnapshot);
            // The code is derived from the name: "Weekly Report: Draft" is put in lower case, and
            // the colon with the space after it becomes a single hyphen.
            QCOMPARE(prompt->chainCode, QStringLiteral("weekly-report-draft"));
            QCOMPARE(prompt->isCodeLocked, false);
            QCOMPARE(prompt->description, QString());
            QCOMPARE(prompt->promptText, run.promptSnapshot);
            QCOMPARE(prompt->outputFilePath, std::nullopt);
            QCOMPARE(prompt->outputFileConflictPolicy, OutputFileConflictPolicy::skip);
            QCOMPARE(prompt->artifactFolderPath, std::nullopt);
            QCOMPARE(prompt->iconEmoji, QStringLiteral("✨"));
            QCOMPARE(prompt->colorToken, PromptColorToken::blue);
            QCOMPARE(prompt->isPinned, false);
            QCOMPARE(prompt->aiProfileMode, AIProfileMode::fixed);
            QCOMPARE(prompt->defaultAIProfileID, std::nullopt);
            QCOMPARE(prompt->requiresInput, false);
            QCOMPARE(prompt->runOncePerFile, false);
            QCOMPARE(prompt->createdAt, f.clock.now());
            QCOMPARE(prompt->updatedAt, f.clock.now());

            // The re-run of it records that new prompt's id, and the prompt stays unsaved.
            const auto id = f.service->rerun(run);
            QVERIFY(id);
            const std::optional<Run> rerun = f.stored(*id);
            QVERIFY(rerun->promptID && *rerun->promptID != old.prompt.id);
            QCOMPARE(object(rerun->promptDataSnapshot).value(u"iconEmoji").toString(), QStringLiteral("✨"));
            const auto stored = PromptRepository(f.library.pool).fetchPrompt(*rerun->promptID);
            // The fetch itself must succeed and find nothing; a failed read would not prove that
            // the prompt is unsaved.
            QVERIFY(stored && !*stored);
        }
    }

    void rerunFailuresRecordNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("older run") << QStringLiteral("no inputs")
                                   << QStringLiteral(
                                          "This older run does not include saved input details, so it "
                                          "cannot be re-run with the same inputs.");
        QTest::newRow("undecodable inputs")
            << QStringLiteral("broken inputs")
            << QStringLiteral("This run's saved inputs could not be decoded.");
        // The %1 stands for the temporary directory, which is known only when the test runs.
        QTest::newRow("moved input file")
            << QStringLiteral("moved file")
            << QStringLiteral("This run cannot be re-run because an input file is "
                              "missing: %1/in.txt");
        QTest::newRow("profile gone, prompt chooses at run time")
            << QStringLiteral("no profile")
            << QStringLiteral("This run cannot be re-run because its AI profile is no longer available.");
    }

    void rerunFailuresRecordNothing()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        ExecutionServiceFixture f;
        QTemporaryDir dir;
        // A prompt with a profile of its own could still be re-run, so the "no profile" row makes
        // it choose at run time.
        const FinishedRun old = finishedRun(f, dir, [&change](Prompt &p) {
            if (change == u"no profile")
                p.aiProfileMode = AIProfileMode::chooseAtRuntime;
        });
        Run run = old.run;
        // The changes touch a copy of the record, or the file on disk, not the stored run. The
        // broken inputs are valid JSON of the wrong shape. The profile is not deleted: a snapshot
        // that does not parse is enough to lose it.
        if (change == u"no inputs")
            run.inputSnapshot = std::nullopt;
        else if (change == u"broken inputs")
            run.inputSnapshot = QByteArray("[{\"id\": 1}]");
        else if (change == u"moved file")
            QVERIFY(QFile::rename(dir.filePath(QStringLiteral("in.txt")),
                                  dir.filePath(QStringLiteral("out.txt"))));
        else if (change == u"no profile")
            run.aiProfileSnapshot = QByteArray("not json");
        // Counted after the first run was stored, so a difference later could only come from the
        // re-run.
        const qsizetype before = storedRunCount(f);

        const auto id = f.service->rerun(run);
        QVERIFY(!id);
        // The path is filled in only where there is a place for it, as QString::arg warns when the
        // marker is missing.
        QCOMPARE(id.error().description(), message.contains(u"%1") ? message.arg(dir.path()) : message);
        QVERIFY(id.error().runError());
        QCOMPARE(storedRunCount(f), before);
    }

    // Unlike the failures above, a prompt that cannot be rendered does give an id and a stored
    // run. That run is marked skipped and its message names the missing snippet.
    void rerunOfAPromptThatNoLongerRendersIsSkipped()
    {
        ExecutionServiceFixture f;
        const Prompt prompt = f.prompt(QStringLiteral("Use {{SNIPPET:gone}}."));
        // The past run is put together by hand, with the snapshots a re-run reads, because this
        // prompt could not have been run in the first place.
        Run run;
        run.id = UuidText::generate();
        run.promptID = prompt.id;
        run.promptSnapshot = prompt.promptText;
        run.promptDataSnapshot = RunSnapshots::encodeSnapshot(prompt, QStringLiteral("prompt"));
        run.promptNameSnapshot = prompt.name;
        run.aiProfileSnapshot = RunSnapshots::encodeSnapshot(f.profile(), QStringLiteral("AI profile"));
        run.status = RunStatus::failed;
        run.startedAt = f.clock.now();
        QVERIFY(saveRun(f, run));

        const auto id = f.service->rerun(run);
        QVERIFY(id);
        QCOMPARE(f.status(*id), RunStatus::skipped);
        QCOMPARE(f.stored(*id)->errorMessage.value_or(QString()).contains(u"gone"), true);
    }

    // Snapshots hide secrets as "[redacted]"; a re-run must neither send that text nor look up a
    // variable or keychain entry by it.
    void rerunProfileUsesTheStoredProfileElseDropsRedactedValues()
    {
        ExecutionServiceFixture f;
        QTemporaryDir dir;
        const AIProfile profile =
            f.profile(AIBackend::openAICompatibleAPI,
                      {{QStringLiteral("apiKeyEnv"), QStringLiteral("MY_API_KEY")},
                       {QStringLiteral("apiKey"), QStringLiteral("sk-typed")},
                       {QStringLiteral("max_tokens"), QStringLiteral("2048")},
                       {QStringLiteral("temperature"), QStringLiteral("0.2")},
                       {QStringLiteral("baseURL"),
                        QStringLiteral("https://user:pw@api.example.test/v1?api_key=abc&region=eu")}});
        const AIProfile stored = **f.profileRepository().fetchProfile(profile.id);
        // The typed key is not kept in the config as such; a reference takes its place, and that
        // is what the snapshot must hide.
        QVERIFY(stored.config.contains(QStringLiteral("apiKeyRef")));
        const Prompt prompt = f.prompt(QStringLiteral("Ask."));
        const QUuid first = f.start(prompt, stored);
        QVERIFY(f.waitUntilEnded(first));
        const Run run = *f.stored(first);
        const QJsonObject snapshotConfig = object(run.aiProfileSnapshot).value(u"config").toObject();
        QCOMPARE(snapshotConfig.value(u"apiKeyRef").toString(), QStringLiteral("[redacted]"));
        // The name contains "token", yet this is an ordinary setting and must stay readable.
        QCOMPARE(snapshotConfig.value(u"max_tokens").toString(), QStringLiteral("2048"));

        // The stored profile, secrets and all.
        const auto again = f.service->entry().rerunProfile(run, prompt);
        QVERIFY(again);
        QCOMPARE(*again, stored);

        // Gone: the snapshot without what was hidden.
        QVERIFY(f.profileRepository().deleteProfile(profile.id));
        const auto fallback = f.service->entry().rerunProfile(run, prompt);
        QVERIFY(fallback);
        QCOMPARE(fallback->id, profile.id);
        // The key reference and the variable name are gone entirely. In the address, the user part
        // and the api_key item are dropped while region=eu stays.
        const StringDictionary expected{
            {QStringLiteral("max_tokens"), QStringLiteral("2048")},
            {QStringLiteral("temperature"), QStringLiteral("0.2")},
            {QStringLiteral("baseURL"), QStringLiteral("https://api.example.test/v1?region=eu")}};
        QCOMPARE(fallback->config, expected);

        const auto id = f.service->rerun(run);
        QVERIFY(id);
        QVERIFY(f.waitUntilEnded(*id));
        const RunRequest sent = f.adapter->requests().last();
        QCOMPARE(sent.profile.config, expected);
        // The hidden entries were removed before the new run was recorded, so its own snapshot has
        // nothing left to hide.
        QVERIFY(!f.stored(*id)->aiProfileSnapshot->contains("[redacted]"));
    }

    void withoutRedactedValues_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << QStringLiteral("https://api.example.test/v1")
                               << QStringLiteral("https://api.example.test/v1");
        // The user part goes together with its @ sign and the redacted key item goes with its
        // name, while x=1 and the fragment stay.
        QTest::newRow("user and key") << QStringLiteral("https://[redacted]@h.test/v1?key=[redacted]&x=1#top")
                                      << QStringLiteral("https://h.test/v1?x=1#top");
        // When the only query item is removed, the question mark goes as well, and the port is
        // kept.
        QTest::newRow("only a token") << QStringLiteral("http://h.test:8080/v1?token=[redacted]")
                                      << QStringLiteral("http://h.test:8080/v1");
        // What counts is the redacted marker as the value, not the name: an empty key is left
        // alone.
        QTest::newRow("empty values stay")
            << QStringLiteral("https://h.test/v1?key=&x=") << QStringLiteral("https://h.test/v1?key=&x=");
    }

    void withoutRedactedValues()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, expected);
        // Needs no service. An entry whose whole value is the marker is removed with its name, the
        // address is cleaned in place, and the empty accessToken stays in spite of its name.
        AIProfile profile;
        profile.config = {{QStringLiteral("baseURL"), baseURL},
                          {QStringLiteral("apiKeyEnv"), QStringLiteral("[redacted]")},
                          {QStringLiteral("accessToken"), QString()},
                          {QStringLiteral("model_hint"), QStringLiteral("fast")}};
        const AIProfile cleaned = RunSnapshots::withoutRedactedValues(profile);
        const StringDictionary config{{QStringLiteral("baseURL"), expected},
                                      {QStringLiteral("accessToken"), QString()},
                                      {QStringLiteral("model_hint"), QStringLiteral("fast")}};
        QCOMPARE(cleaned.config, config);
    }
};

QTEST_GUILESS_MAIN(tst_StopAndRerun)
#include "tst_StopAndRerun.moc"
