/*
 * Runs prompts through the execution service from start to stored end and checks what each run
 * leaves behind: its database row, files, log lines, sounds, notifications and workflow commands.
 * A typical test sets the fixture's settings and the adapter's scripted answer, starts a run,
 * waits for its end and reads the stored row. These come before the start because the run proceeds
 * on its own afterwards. Where time or cancellation matters, the adapter holds its answer while
 * the test moves the fake clock or stops the run. A few tests put real adapters in its place,
 * talking to a loopback server or a shell script.
 */
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/LoopbackServer.h"
#include "Backends/OpenAIAPIAdapter.h"
#include "Backends/RunCommandPreview.h"
#include "ExecutionServiceFixture.h"
#include "Models/RunErrorMessage.h"
#include "Services/Execution/RunJob.h"
#include "Utilities/AppInfo.h"
#include "Utilities/DataFolder.h"
#include "support/LogRecorder.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtConcurrentRun>

namespace {

// The statuses a run passes through in the service's memory, without repeats.
class StatusHistory {
public:
    // Create it right after starting the run. The tests expect the queued status in the list
    // although the history is made after the start, so they rely on the service announcing the run
    // later, once the event loop turns.
    StatusHistory(ExecutionService &service, const QUuid &id)
    {
        // The context object ties the connection to this history's lifetime, so the lambda, which
        // captures this, is not called once the history is gone.
        QObject::connect(&service, &ExecutionService::activeRunsChanged, &m_context, [this, &service, id] {
            const auto run = service.activeRuns().constFind(id);
            // A run that has left the active runs adds nothing, so its final status does not show
            // up here: a success reads as queued, running. Repeated signals with an unchanged
            // status collapse, so queued, queued, running is kept as queued, running.
            if (run != service.activeRuns().constEnd() &&
                (statuses.isEmpty() || statuses.last() != run->status))
                statuses.append(run->status);
        });
    }
    QList<RunStatus> statuses;

private:
    // Declared after the list, so it is destroyed first and cuts the connection while the list
    // still exists.
    QObject m_context;
};

// Builds a parsed CLI result with all the groups filled, so a test can tell whether each one
// reaches its column of the run. The text goes into the JSON unescaped, so it must not hold quotes
// or backslashes.
NormalizedCLIResult normalized(const QString &text)
{
    NormalizedCLIResult result;
    result.parsedTextOutput = text;
    result.rawJsonResult = QStringLiteral("{\"result\":\"") + text + QStringLiteral("\"}");
    result.sessionId = QStringLiteral("s-1");
    result.sessionIdSource = QStringLiteral("session_id");
    // In order: input, output, reasoning, cache read, cache write and total. The five parts differ
    // from each other, so a swapped column shows up, and they add up to the total: 10 + 20 + 3 + 4
    // + 5 = 42.
    result.tokens = NormalizedCLITokens{10, 20, 3, 4, 5, 42};
    // The duration the tool reports as a whole, then the part spent in the API; both are separate
    // from the run's own measured duration.
    result.duration = NormalizedCLIDuration{900, 800};
    result.cost = NormalizedCLICost{0.25, QStringLiteral("0.25")};
    result.metadata = NormalizedCLIMetadata{QStringLiteral("{\"in\":10}"), QStringLiteral("{\"ms\":900}"),
                                            QStringLiteral("{\"provider\":1}")};
    result.parseStatus = CLIJsonParseStatus::success;
    return result;
}

// Gives a marker instead of empty bytes when the file cannot be opened, so a missing file cannot
// pass for an empty one and is named as such in a failed comparison.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Each test that starts runs builds its own fixture, so the clock, the played sounds and the
// collected notifications begin fresh and can be compared as whole lists. Slots ending in _data
// supply the rows for the test of the same name.
class tst_RunJob : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Follows one complete result into storage: the output file, the timing, each normalized
    // column and the artifact. The held adapter keeps the run in its running state while the clock
    // moves, which makes the expected duration exact.
    void succeededRunKeepsItsResultFileAndArtifacts()
    {
        ExecutionServiceFixture f;
        // A hook that takes nothing: the pipeline alone keeps the commands.
        f.service->setContinuationHook([](const Run &) {});
        QTemporaryDir out;
        // Nothing here creates the reports folder, so finding the answer at this path also proves
        // that the missing parent folder is made.
        const QString outputPath = out.filePath(QStringLiteral("reports/answer.md"));
        const Prompt prompt = f.prompt(QStringLiteral("Answer. {{PROMPT:follow-up}}"),
                                       [&](Prompt &p) { p.outputFilePath = outputPath; });
        RunResult result;
        result.output = QStringLiteral("the answer");
        result.exitCode = 0;
        result.cliJsonResult = normalized(QStringLiteral("the answer"));
        RunArtifactResult artifact;
        artifact.kind = RunArtifactKind::image;
        artifact.data = QByteArray("png bytes");
        result.artifacts = {artifact};
        f.adapter->answerResult(result);
        // Must come before the start; otherwise the run could finish before the clock is moved and
        // its duration would be 0.
        f.adapter->hold();

        const QUuid id = f.start(prompt, f.profile());
        StatusHistory history(*f.service, id);
        // One waiting call means the run has left the queue and reached the backend, so the clock
        // read next is the time the run started.
        QTRY_COMPARE(f.adapter->waiting(), 1);
        const QDateTime runningSince = f.clock.now();
        f.clock.advance(2000);
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(id));

        const Run run = *f.stored(id);
        // The succeeded status is missing on purpose: an ended run is no longer among the active
        // runs the history looks at.
        QCOMPARE(history.statuses, (QList<RunStatus>{RunStatus::queued, RunStatus::running}));
        QCOMPARE(run.status, RunStatus::succeeded);
        QCOMPARE(run.output, QStringLiteral("the answer"));
        QCOMPARE(run.outputFilePath, std::optional<QString>(outputPath));
        QCOMPARE(read(outputPath), QByteArray("the answer"));
        QCOMPARE(run.startedAt, runningSince);
        QCOMPARE(run.completedAt, std::optional<QDateTime>(f.clock.now()));
        // The fake clock moved by 2000 ms between the start and the release and stands still
        // otherwise, so the difference is exact.
        QCOMPARE(run.durationMs, std::optional<qint64>(2000));
        QCOMPARE(run.errorMessage, std::nullopt);
        // The stored snapshot has to match a preview rendered from the request the adapter really
        // received, not from the prompt as written.
        QCOMPARE(run.requestSnapshot, std::optional<QString>(RunCommandPreview::renderCommandPreview(
                                          f.adapter->requests().first())));
        QCOMPARE(run.sessionId, std::optional<QString>(QStringLiteral("s-1")));
        QCOMPARE(run.sessionIdSource, std::optional<QString>(QStringLiteral("session_id")));
        QCOMPARE(run.inputTokens, std::optional<qint64>(10));
        QCOMPARE(run.outputTokens, std::optional<qint64>(20));
        QCOMPARE(run.reasoningTokens, std::optional<qint64>(3));
        QCOMPARE(run.cacheReadTokens, std::optional<qint64>(4));
        QCOMPARE(run.cacheWriteTokens, std::optional<qint64>(5));
        QCOMPARE(run.totalTokens, std::optional<qint64>(42));
        QCOMPARE(run.tokenMetadataJson, std::optional<QString>(QStringLiteral("{\"in\":10}")));
        QCOMPARE(run.cliReportedDurationMs, std::optional<qint64>(900));
        QCOMPARE(run.cliReportedApiDurationMs, std::optional<qint64>(800));
        QCOMPARE(run.cliTimingMetadataJson, std::optional<QString>(QStringLiteral("{\"ms\":900}")));
        QCOMPARE(run.costUsd, std::optional<double>(0.25));
        QCOMPARE(run.costMetadataJson, std::optional<QString>(QStringLiteral("0.25")));
        QCOMPARE(run.parsedTextOutput, std::optional<QString>(QStringLiteral("the answer")));
        QCOMPARE(run.rawJsonResult, result.cliJsonResult->rawJsonResult);
        QCOMPARE(run.cliJsonParseStatus, std::optional<CLIJsonParseStatus>(CLIJsonParseStatus::success));
        QCOMPARE(run.cliJsonParseError, std::nullopt);

        // The artifact is in the run's folder of the default area, and recorded.
        const auto artifacts = f.service->artifactService().artifacts(id);
        QCOMPARE(artifacts->size(), 1);
        const QString area = *DataFolder::subfolder(QStringLiteral("RunArtifacts"));
        // The artifact was given no display name, so its file name comes from its kind. The run's
        // id names the folder, which keeps the files of different runs apart.
        QCOMPARE(*artifacts->first().storedPath,
                 area + u'/' + UuidText::format(id) + QStringLiteral("/image.png"));
        QCOMPARE(artifacts->first().createdAt, f.clock.now());

        QCOMPARE(f.sounds.played(), (QStringList{"started", "completed"}));
        // A success brings no notification; compare the failed runs further down, which bring one
        // each.
        QVERIFY(f.notifier.runs.isEmpty());
        // Until a continuation takes them, a succeeded run's commands stay.
        QCOMPARE(f.service->workflowCommandsByRunID().value(id).size(), 1);
    }

    // Two runs share a single slot, so the second waits while the first works. Its duration must
    // count from its own start, not from the moment it was queued.
    void durationLeavesOutTheWaitInTheQueue()
    {
        ExecutionServiceFixture f;
        // Set before the first start, so the second run cannot begin beside the first.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        const Prompt prompt = f.prompt(QStringLiteral("Go."));
        const AIProfile profile = f.profile();
        const QUuid first = f.start(prompt, profile);
        const QUuid second = f.start(prompt, profile);
        QTRY_COMPARE(f.adapter->waiting(), 1);
        // Ten minutes pass while the first run is at work and the second is still queued.
        f.clock.advance(600'000);
        f.adapter->release();
        // Holds again at once, so the second run's call is caught too when the freed slot lets it
        // start.
        f.adapter->hold();
        // Waits for the first run's end before counting the waiting calls, because until then the
        // one waiting call could still be the first run's.
        QTRY_COMPARE(f.status(first), RunStatus::succeeded);
        QTRY_COMPARE(f.adapter->waiting(), 1);
        f.clock.advance(2000);
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(second));
        QCOMPARE(f.stored(first)->durationMs, std::optional<qint64>(600'000));
        // Counted from the start of the test, the second run is queued at 0, starts at 600,000 and
        // ends at 602,000 ms. Its duration is 2000, not 602,000.
        QCOMPARE(f.stored(second)->durationMs, std::optional<qint64>(2000));
    }

    // With a tool that is really absent, the run ends as skipped without passing through running
    // and without a call to the adapter. It still leaves a readable row with the reason and the
    // command it would have used.
    void unavailableProfileIsSkippedAfterItsCheck()
    {
        ExecutionServiceFixture f;
        const AIProfile profile =
            f.profile(AIBackend::codexCLI,
                      {{QStringLiteral("executablePath"), f.login.home() + QStringLiteral("/none/codex")}});
        // The check is completed first, so the service already holds an unavailable entry for this
        // profile when the run starts.
        QFuture<AIProfileAvailability> checked = f.availability->check(profile);
        QTRY_VERIFY(checked.isFinished());
        QVERIFY(checked.result().isUnavailable());

        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), profile);
        StatusHistory history(*f.service, id);
        QVERIFY(f.waitUntilEnded(id));
        const Run run = *f.stored(id);
        QCOMPARE(run.status, RunStatus::skipped);
        // The run takes over the availability message word for word, so the run and the profile's
        // status give the same reason.
        QCOMPARE(run.errorMessage, std::optional<QString>(f.availability->status(profile.id).message));
        QVERIFY(run.errorMessage->contains(QStringLiteral("`codex` CLI could not be found")));
        // The snapshot is filled although no request was sent, so the user can still see which
        // command was meant.
        QVERIFY(run.requestSnapshot && run.requestSnapshot->contains(QStringLiteral("codex")));
        // A run that was skipped before it ran gets a duration of 0, not an empty one.
        QCOMPARE(run.durationMs, std::optional<qint64>(0));
        QCOMPARE(f.adapter->calls(), 0);
        QVERIFY(!history.statuses.contains(RunStatus::running));
        // A skipped run sounds like an error at its end but, as the next check shows, sends no
        // notification.
        QCOMPARE(f.sounds.played(), (QStringList{"started", "errored"}));
        QVERIFY(f.notifier.runs.isEmpty());
        QVERIFY(!f.service->workflowCommandsByRunID().contains(id));
    }

    // A tool's long stderr: the run's error message is its bounded beginning, for the lists, cards
    // and notification, and the whole text is kept for the run's details. A failure whose text is
    // the answer it kept as output stores that text once, as the output. A tool that printed an
    // answer and said why it failed on stderr keeps both: the answer as output, the stderr as error.
    void longFailureTextsAreStoredOnce()
    {
        // 23 characters repeated 100,000 times, so about 2.3 million characters, far too much for
        // a list or a notification.
        const QString longText = QStringLiteral("panic: line of a trace\n").repeated(100'000);
        // Wraps a text as the answer of a tool that printed it and then exited with status 1.
        const auto answered = [](const QString &output) {
            RunResult result;
            result.output = output;
            result.exitCode = 1;
            return result;
        };
        // One kind of failure with the output and the full error text expected in the stored run.
        struct Case {
            BackendFailure failure;
            QString output;
            bool keptBeside; // the whole error text is kept beside the output
        };
        // In order: stderr alone, which leaves the output empty; an answer without stderr, where
        // the long text is the output and is not stored again as an error; and a short answer with
        // long stderr, where both are kept.
        const QList<Case> cases{
            {RunError::nonZeroExit(2, longText), QString(), true},
            {RunError::nonZeroExitWithResult(1, QString(), answered(longText)), longText, false},
            {RunError::nonZeroExitWithResult(1, longText, answered(QStringLiteral("the answer so far"))),
             QStringLiteral("the answer so far"), true},
        };
        for (const Case &c : cases) {
            // A new fixture for each case keeps the notification count below at one per failure.
            ExecutionServiceFixture f;
            f.adapter->answerFailure(c.failure);
            const QUuid id = f.start(f.prompt(QStringLiteral("Go")), f.profile(), {},
                                     RunStartOptions{.origin = RunOrigin::automated});
            QVERIFY(f.waitUntilEnded(id));
            const Run run = *f.stored(id);
            const QString whole = c.failure.description();
            // Looked for without its last line break, so the check holds whether or not the
            // description keeps that break.
            QVERIFY(whole.contains(longText.trimmed()));
            QCOMPARE(run.errorMessage, RunErrorMessage::split(whole).message);
            // A shortened message is one character longer than maximumLength, so whatever sizes
            // itself by that constant has to allow for the extra character.
            QCOMPARE(run.errorMessage->size(), RunErrorMessage::maximumLength + 1);
            // The full text is stored separately only when the output does not already hold it;
            // otherwise the column stays empty.
            QCOMPARE(run.fullErrorMessage, c.keptBeside ? std::optional<QString>(whole) : std::nullopt);
            QCOMPARE(run.output, c.output);
            QCOMPARE(f.notifier.runs.size(), 1);
        }
    }

    // An entry made before the tool was installed must not skip the run: the job checks again, runs
    // with the executable the check found, and needs only one free pool thread for it.
    void staleUnavailableEntryIsCheckedAgain()
    {
        // The order matters here: check the profile while the tool is absent, create the tool,
        // then start the run. Only then does the service hold an entry that has become wrong.
        ExecutionServiceFixture f;
        const QString tool = f.login.home() + QStringLiteral("/tools/claude");
        const AIProfile profile = f.profile(AIBackend::claudeCLI, {{QStringLiteral("executablePath"), tool}});
        QFuture<AIProfileAvailability> checked = f.availability->check(profile);
        QTRY_VERIFY(checked.isFinished());
        QVERIFY(checked.result().isUnavailable());
        // This is the same path as the tool above, because the login home is the folder named home
        // inside the script folder. Writing it after the check makes the stored entry out of date.
        f.login.folder().writeScript(QStringLiteral("home/tools/claude"), QStringLiteral("exit 0"));

        // Every pool thread but one is busy.
        QSemaphore gate;
        QList<QFuture<void>> blockers;
        // With a pool of four threads, three get blocked and one stays free. A job that held one
        // thread while waiting for its check on another would hang here.
        const int busy = f.pool.maxThreadCount() - 1;
        for (int n = 0; n < busy; ++n)
            blockers.append(QtConcurrent::run(&f.pool, [&gate] { gate.acquire(); }));
        // The blockers must really occupy their threads before the run starts, or the run could
        // use more than the one free thread.
        QTRY_COMPARE(f.pool.activeThreadCount(), busy);

        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), profile);
        QVERIFY(f.waitUntilEnded(id));
        // Releases one permit for each blocker, and only after the run has ended, so the pool
        // stayed this tight for the whole run.
        gate.release(busy);
        QCOMPARE(f.status(id), RunStatus::succeeded);
        // The new check also replaced the old entry, so later readers of the status see the tool
        // as ready.
        QCOMPARE(f.availability->status(profile.id).state, AIProfileAvailability::State::ready);
        QCOMPARE(f.adapter->requests().first().profile.config.value(QStringLiteral("executablePath")), tool);
    }

    // Three rows: a CLI profile takes the path that was found, a CLI profile keeps its own path
    // when none was found, and an API profile ignores the path altogether.
    void resolvedExecutable_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("resolved"); // "" for none
        QTest::addColumn<QString>("expected");
        QTest::newRow("CLI path replaced") << int(AIBackend::geminiCLI) << "/opt/gemini"
                                           << "/opt/gemini";
        QTest::newRow("no path found") << int(AIBackend::geminiCLI) << ""
                                       << "old";
        QTest::newRow("API untouched") << int(AIBackend::openAICompatibleAPI) << "/opt/x"
                                       << "old";
    }
    // Calls the static step directly, without a service. The configured path starts as old, so the
    // result shows whether it was replaced, and the timeout shows that the rest of the request is
    // carried over.
    void resolvedExecutable()
    {
        QFETCH(int, backend);
        QFETCH(QString, resolved);
        QFETCH(QString, expected);
        RunRequest request;
        request.profile.backend = AIBackend(backend);
        request.profile.config.insert(QStringLiteral("executablePath"), QStringLiteral("old"));
        request.timeout = 9;
        AIProfileAvailability availability;
        availability.state = AIProfileAvailability::State::ready;
        // For the row without a path the optional stays unset, which is a different case from a
        // path that is set but empty.
        if (!resolved.isEmpty())
            availability.resolvedExecutablePath = resolved;
        const RunRequest effective = RunJob::applyResolvedExecutable(availability, request);
        QCOMPARE(effective.profile.config.value(QStringLiteral("executablePath")), expected);
        QCOMPARE(effective.timeout, 9.0);
    }

    // A run must not overwrite an earlier output. The file is looked for before the run goes to
    // running, so no call to the backend is spent.
    void outputFileThatExistsSkipsTheRun()
    {
        ExecutionServiceFixture f;
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("done.md"));
        // The file is created and left empty: that it exists is enough to skip the run, whatever
        // it contains.
        QFile existing(path);
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go."), [&](Prompt &p) { p.outputFilePath = path; }),
                                 f.profile());
        StatusHistory history(*f.service, id);
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(f.status(id), RunStatus::skipped);
        QCOMPARE(f.stored(id)->errorMessage,
                 std::optional<QString>(QStringLiteral("Output file already exists: ") + path));
        QVERIFY(!history.statuses.contains(RunStatus::running));
        QCOMPARE(f.adapter->calls(), 0);
    }

    // Inputs are read once the run is already running, so a missing file is a failure and not a
    // skip. The status history shows the difference from the two skipped cases above, while the
    // adapter is left uncalled just the same.
    void missingInputFailsAfterTheRunStarted()
    {
        ExecutionServiceFixture f;
        const QUuid id =
            f.start(f.prompt(QStringLiteral("Go.")), f.profile(),
                    {ExecutionServiceFixture::fileInput(f.login.home() + QStringLiteral("/gone.pdf"))},
                    RunStartOptions{.origin = RunOrigin::automated});
        StatusHistory history(*f.service, id);
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(history.statuses, (QList<RunStatus>{RunStatus::queued, RunStatus::running}));
        QCOMPARE(f.status(id), RunStatus::failed);
        // The message names the file without its folder.
        QCOMPARE(f.stored(id)->errorMessage,
                 std::optional<QString>(QStringLiteral("Invalid input: File is missing: gone.pdf")));
        QCOMPARE(f.adapter->calls(), 0);
        // Unlike a skipped run, a failed one is notified.
        QCOMPARE(f.notifier.runs.size(), 1);
        QCOMPARE(f.notifier.runs.first().status, RunStatus::failed);
    }

    // One row for each way a backend can fail. The first column is an index into the list of
    // failures built in the test, so the rows and that list must be changed together.
    void outcomes_data()
    {
        QTest::addColumn<int>("failureKind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("notified");
        // Statuses travel through the table as plain integers and are turned back into the enum in
        // the test.
        const int failed = int(RunStatus::failed);
        // A time-out has a status of its own; the rows from 1 to 6 all end as failed.
        QTest::newRow("time-out") << 0 << int(RunStatus::timeout) << "Run timed out."
                                  << "" << true;
        QTest::newRow("exit status") << 1 << failed << "Exit 2: boom\n"
                                     << "" << true;
        // The partial answer goes to the output and the tool's error text to the message, so
        // neither displaces the other.
        QTest::newRow("exit status with a result") << 2 << failed << "Exit 1: failed"
                                                   << "partial answer" << true;
        QTest::newRow("backend unavailable") << 3 << failed << "Backend unavailable: no key"
                                             << "" << true;
        QTest::newRow("invalid input") << 4 << failed << "Invalid input: too big"
                                       << "" << true;
        QTest::newRow("other") << 5 << failed << "Something else."
                               << "" << true;
        QTest::newRow("library error") << 6 << failed << "Connection refused"
                                       << "" << true;
        // The single row without a notification: the user caused this end and needs no word of it.
        QTest::newRow("cancellation") << 7 << int(RunStatus::cancelled) << "Run stopped by user."
                                      << "" << false;
    }
    // Makes the adapter fail in the chosen way and checks how that maps to status, message, output
    // and notification. What follows a failure is the same in all rows: the error sound is played
    // and the workflow commands are dropped.
    void outcomes()
    {
        QFETCH(int, failureKind);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, output);
        QFETCH(bool, notified);
        ExecutionServiceFixture f;
        RunResult partial;
        partial.output = QStringLiteral("partial answer");
        partial.exitCode = 1;
        partial.cliJsonResult = normalized(QStringLiteral("partial answer"));
        // The position in this list is the failure kind of the table: 0 is the time-out, 2 the
        // exit with a result, 7 the cancellation.
        const QList<BackendFailure> failures{
            RunError::timeout(),
            RunError::nonZeroExit(2, QStringLiteral("boom\n")),
            RunError::nonZeroExitWithResult(1, QStringLiteral("failed"), partial),
            RunError::backendUnavailable(QStringLiteral("no key")),
            RunError::invalidInput(QStringLiteral("too big")),
            RunError::other(QStringLiteral("Something else.")),
            PassThroughError{QStringLiteral("Connection refused")},
            CancellationError{},
        };
        f.adapter->answerFailure(failures.at(failureKind));
        // The prompt carries a workflow command, so the last check has something that must have
        // been removed.
        const QUuid id = f.start(f.prompt(QStringLiteral("Go {{PROMPT:next}}")), f.profile(), {},
                                 RunStartOptions{.origin = RunOrigin::automated});
        QVERIFY(f.waitUntilEnded(id));
        const Run run = *f.stored(id);
        QCOMPARE(run.status, RunStatus(status));
        QCOMPARE(run.errorMessage, std::optional<QString>(message));
        QCOMPARE(run.output, output);
        // Only a failure carrying a result brings normalized columns.
        QCOMPARE(run.totalTokens.has_value(), failureKind == 2);
        QCOMPARE(run.sessionId.has_value(), failureKind == 2);
        QVERIFY(run.completedAt && run.durationMs);
        QCOMPARE(f.notifier.runs.size(), notified ? 1 : 0);
        // The notifier gets the run in its final form, equal to the stored row in all compared
        // fields.
        if (notified)
            QCOMPARE(f.notifier.runs.first(), run);
        QCOMPARE(f.sounds.played(), (QStringList{"started", "errored"}));
        QVERIFY(!f.service->workflowCommandsByRunID().contains(id));
    }

    // A server that echoes the request in its error body, headers included: neither the stored run
    // nor the log keeps the key.
    void echoedAPIKeyIsNeitherStoredNorLogged()
    {
        // With a proxy set in the environment, the request to the local server could be sent
        // elsewhere, so the proxy variables are cleared first.
        LoopbackServer::clearProxyEnvironment();
        LoopbackServer server;
        // The reply repeats the authorization header twice, as a plain line and inside a JSON
        // object. In the JSON the quotes within the key are escaped, so the key comes back in two
        // different spellings.
        server.route("/v1/chat/completions", [](const LoopbackServer::Request &request) {
            LoopbackServer::Reply reply;
            reply.status = 401;
            const QByteArray authorization = request.header("Authorization");
            reply.body =
                "Authorization: " + authorization + "\n" + request.body + "\n" +
                QJsonDocument(QJsonObject{{QStringLiteral("authorization"), QString::fromUtf8(authorization)},
                                          {QStringLiteral("request"), QString::fromUtf8(request.body)}})
                    .toJson(QJsonDocument::Compact);
            return reply;
        });
        // Created before the fixture, so it also records what is logged while the service is built
        // and is destroyed after the fixture.
        LogRecorder log;
        ExecutionServiceFixture f;
        // Builds the service again with the real API adapter, so the request and the handling of
        // the error body are the real ones.
        f.build([&f](ExecutionService::Environment &environment) {
            environment.adapterLookup = [&f](AIBackend backend) -> std::shared_ptr<const AIBackendAdapter> {
                return std::make_shared<OpenAIAPIAdapter>(backend, f.keychain);
            };
        });
        // The slash, the plus sign and above all the quotes make this key look different once it
        // is written as JSON. Replacing just the plain spelling would leave the escaped one
        // behind.
        const QString key = QStringLiteral("sk-proj/ech0+Me7Q\"1\"");
        const QUuid id =
            f.start(f.prompt(QStringLiteral("Hello")),
                    f.profile(AIBackend::openAICompatibleAPI,
                              {{QStringLiteral("baseURL"), server.baseURL() + QStringLiteral("/v1")},
                               {QStringLiteral("apiKey"), key}}));
        QVERIFY(f.waitUntilEnded(id));
        // A single request: the 401 reply is not tried again.
        QCOMPARE(server.received().size(), 1);
        // Proves that the key was really sent. Without this, its absence from the stored run would
        // say nothing about redaction.
        QCOMPARE(server.received().at(0).header("Authorization"), "Bearer " + key.toUtf8());

        const Run run = *f.stored(id);
        QCOMPARE(run.status, RunStatus::failed);
        const QString error = run.errorMessage.value_or(QString());
        // The word Bearer and the text around it survive, so the message stays useful; the key
        // alone is replaced. The next check asks the same of the JSON form.
        QVERIFY2(error.startsWith(u"Exit 401: Authorization: Bearer [redacted]\n"), qPrintable(error));
        QVERIFY2(error.contains(u"{\"authorization\":\"Bearer [redacted]\""), qPrintable(error));
        // The snapshots are appended by hand, so the search covers them whether or not the run's
        // own JSON includes them.
        QByteArray stored = run.toJson(JsonDateForm::iso8601);
        for (const auto &snapshot : {run.aiProfileSnapshot, run.promptDataSnapshot, run.inputSnapshot})
            stored += snapshot.value_or(QByteArray());
        QByteArray logged;
        for (const LogRecorder::Entry &entry : log.entries())
            logged += entry.message.toUtf8() + '\n';
        // The stored text is JSON itself, where a leaked key would have its quotes escaped, so a
        // search for the plain spelling alone could miss it.
        for (const QByteArray &form : {key.toUtf8(), QByteArray("sk-proj/ech0+Me7Q\\\"1\\\"")}) {
            QVERIFY2(!stored.contains(form), stored.constData());
            QVERIFY2(!logged.contains(form), logged.constData());
        }
        QCOMPARE(f.notifier.runs.size(), 1);
        QVERIFY(!f.notifier.runs.first().errorMessage->contains(key));
    }

    // A CLI profile's key, from the variable its "apiKeyEnv" names or from the keyring, printed by
    // the tool in its answer and on stderr: the stored run and the log hold "[redacted]" instead.
    void toolEchoingTheProfilesKeyIsNeitherStoredNorLogged_data()
    {
        // Three outcomes for each of two key sources make six rows. The expected output and error
        // already hold the redacted text, so a row fails both when the key gets through and when
        // too much is removed.
        QTest::addColumn<bool>("fromVariable");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("report"); // whether the tool prints its result on stdout
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        const QString answer = QStringLiteral("rejected key [redacted]");
        for (const bool fromVariable : {true, false}) {
            const char *source = fromVariable ? "key variable" : "stored key";
            QTest::addRow("%s, tool succeeds", source) << fromVariable << 0 << true << answer << QString();
            // When the tool reports its failure on stdout, that report becomes the error message
            // and the stderr text does not appear in it.
            QTest::addRow("%s, tool reports the failure", source)
                << fromVariable << 1 << true << answer << QStringLiteral("Exit 1: ") + answer;
            // Without a report there is no output, and the stderr text, line break included,
            // becomes the message.
            QTest::addRow("%s, tool fails on stderr", source)
                << fromVariable << 1 << false << QString()
                << QStringLiteral("Exit 1: auth with [redacted]\n");
        }
    }
    void toolEchoingTheProfilesKeyIsNeitherStoredNorLogged()
    {
        QFETCH(bool, fromVariable);
        QFETCH(int, status);
        QFETCH(bool, report);
        QFETCH(QString, output);
        QFETCH(QString, error);
        const QString key = QStringLiteral("sk-cli-echo-4f7a9c");
        const char *variable = "VC_TEST_CLI_PROFILE_KEY";
        // Set before the service is built and the tool is started, so both can find the variable
        // in the environment.
        if (fromVariable)
            qputenv(variable, key.toUtf8());
        // Clears the variable on each way out, including the early return of a failed check, so it
        // does not leak into later rows. For a stored key it was never set, and unsetting it then
        // changes nothing.
        const auto unset = qScopeGuard([&variable] { qunsetenv(variable); });

        LogRecorder log;
        ExecutionServiceFixture f;
        // The real CLI adapter runs the script as a process of its own, so its output takes the
        // whole path from the pipes to the stored run.
        f.build([&f](ExecutionService::Environment &environment) {
            environment.adapterLookup = [&f](AIBackend backend) -> std::shared_ptr<const AIBackendAdapter> {
                return std::make_shared<ClaudeCLIAdapter>(backend, f.keychain);
            };
        });
        // The tool prints the variable's value as it got it, or the stored key it holds itself.
        const QString printed = fromVariable ? QStringLiteral("$") + QString::fromLatin1(variable) : key;
        QString script;
        // Prints one JSON result line. The first placeholder is the error flag; the second is the
        // key, used in the answer and again in the session id, so that column has to be redacted
        // too. Both are filled in one call, so nothing inside the key is taken for a placeholder.
        if (report)
            script =
                QStringLiteral("printf '%s\\n' \"{\\\"type\\\":\\\"result\\\",\\\"is_error\\\":%1,"
                               "\\\"result\\\":\\\"rejected key %2\\\",\\\"session_id\\\":\\\"s-%2\\\"}\"\n")
                    .arg(status == 0 ? QStringLiteral("false") : QStringLiteral("true"), printed);
        // The stderr line is printed in all rows. With status 0 it does not become an error
        // message, but it must still not reach the log with the key in it.
        script += QStringLiteral("echo \"auth with %1\" >&2\nexit %2\n").arg(printed).arg(status);
        const QString tool = f.login.folder().writeScript(QStringLiteral("claude"), script);
        QMap<QString, QString> config{{QStringLiteral("executablePath"), tool}};
        // Gives the profile either the name of the variable or the key itself, depending on the
        // row.
        if (fromVariable)
            config.insert(QStringLiteral("apiKeyEnv"), QString::fromLatin1(variable));
        else
            config.insert(QStringLiteral("apiKey"), key);
        // As the library keeps it: a stored key lives in the keyring, the profile names its item.
        const AIProfile saved = f.profile(AIBackend::claudeCLI, config);
        // Read back from the repository, so the run starts from the profile as it is saved and not
        // from the values put in above. The next check makes sure the key is no longer among them.
        const AIProfile profile = **f.profileRepository().fetchProfile(saved.id);
        QVERIFY(!profile.config.contains(QStringLiteral("apiKey")));

        const QUuid id = f.start(f.prompt(QStringLiteral("Hello")), profile);
        // A longer limit than usual, as a real process has to be started.
        QVERIFY(f.waitUntilEnded(id, 20000));
        const Run run = *f.stored(id);
        QCOMPARE(run.status, status == 0 ? RunStatus::succeeded : RunStatus::failed);
        QCOMPARE(run.output, output);
        // A success has no message at all; it is read as empty here, so one comparison serves all
        // rows.
        QCOMPARE(run.errorMessage.value_or(QString()), error);

        QByteArray stored = run.toJson(JsonDateForm::iso8601);
        for (const auto &snapshot : {run.aiProfileSnapshot, run.promptDataSnapshot, run.inputSnapshot})
            stored += snapshot.value_or(QByteArray());
        QByteArray logged;
        for (const LogRecorder::Entry &entry : log.entries())
            logged += entry.message.toUtf8() + '\n';
        // One spelling is enough for this key: it holds letters, digits and hyphens, which JSON
        // leaves as they are.
        QVERIFY2(!stored.contains(key.toUtf8()), stored.constData());
        QVERIFY2(!logged.contains(key.toUtf8()), logged.constData());
        for (const Run &notified : f.notifier.runs)
            QVERIFY(!notified.errorMessage.value_or(QString()).contains(key));
    }

    // The user stops a run while the backend is still answering: the stop is the one final write.
    void stopRacingTheRunsOwnEnd()
    {
        // The adapter is told to answer despite the cancellation, so two ends compete for the same
        // run. The stop has to win, and the late answer must leave no output, no second update and
        // no continuation.
        ExecutionServiceFixture f;
        int continuations = 0;
        // Counts the continuations; the prompt carries a command, so a wrongly accepted success
        // would be noticed here.
        f.service->setContinuationHook([&continuations](const Run &) { ++continuations; });
        f.adapter->answerResult(RunResult{QStringLiteral("late answer"), 0, std::nullopt, {}});
        f.adapter->answerEvenWhenCancelled(true);
        f.adapter->hold();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go {{PROMPT:next}}")), f.profile(), {},
                                 RunStartOptions{.origin = RunOrigin::automated});
        // The run has to be inside the backend call before it is stopped; otherwise this would
        // test a stop in the queue.
        QTRY_COMPARE(f.adapter->waiting(), 1);
        const QDateTime runningSince = f.stored(id)->startedAt;
        f.clock.advance(1500);

        // Attached after the run has started, so it counts the updates of the end alone.
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        bool known = false;
        // The answer arrives through a callback that writes to a local variable, so the events are
        // given time to settle before it is read. True means the service still knew the job.
        f.service->cancelQueuedJob(id, [&known](bool answer) { known = answer; });
        ExecutionServiceFixture::settle();
        QVERIFY(known);
        // Cancelling the job and writing the cancelled status are two separate steps; this one
        // stores the stop and its message.
        f.jobHost().markRunCancelled(id, std::nullopt, ExecutionService::stoppedByUserMessage());
        QVERIFY(f.waitUntilEnded(id));
        // Gives the late answer time to arrive, so a second write would be counted below and not
        // slip past the test.
        ExecutionServiceFixture::settle(20);

        const Run run = *f.stored(id);
        QCOMPARE(run.status, RunStatus::cancelled);
        QCOMPARE(run.output, QString());
        QCOMPARE(run.startedAt, runningSince);
        // A stopped run still gets the time it worked, from its unchanged start to the stop.
        QCOMPARE(run.durationMs, std::optional<qint64>(1500));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.sounds.played(), (QStringList{"started", "errored"}));
        QVERIFY(f.notifier.runs.isEmpty());
        QCOMPARE(continuations, 0);
        // The slot is free again, so the stopped run does not hold up the queue.
        QCOMPARE(f.service->queueSnapshot().active, qint64(0));
    }

    // The hook runs once, with the run in its stored form, and takes the commands itself. Taking
    // them removes them from the service, while in the first test, whose hook takes nothing, they
    // stay.
    void continuationGetsTheSucceededRun()
    {
        ExecutionServiceFixture f;
        QList<Run> handed;
        QList<QList<PromptWorkflowCommand>> taken;
        ExecutionService *service = f.service.get();
        f.service->setContinuationHook([&, service](const Run &run) {
            handed.append(run);
            taken.append(service->takeWorkflowCommands(run.id).value_or(QList<PromptWorkflowCommand>()));
        });
        // Two steps in one placeholder make a single command with two codes, in the order written.
        const QUuid id = f.start(f.prompt(QStringLiteral("Go {{CHAIN:step-one|step-two}}")), f.profile());
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(handed.size(), 1);
        QCOMPARE(handed.first(), *f.stored(id));
        QCOMPARE(taken.first().first().kind.codes(), (QStringList{"step-one", "step-two"}));
        QVERIFY(!f.service->workflowCommandsByRunID().contains(id));
    }

    // A failure to write the file does not undo the answer: the run still succeeds and sounds
    // completed, but it carries a message and no output path.
    void outputFileThatCannotBeWrittenIsReported()
    {
        ExecutionServiceFixture f;
        QTemporaryDir out;
        // A plain file stands where the path needs a folder, so the write fails regardless of the
        // user's permissions.
        QFile blocker(out.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString path = blocker.fileName() + QStringLiteral("/answer.md");
        // Starts recording just before the run, so the single error counted below belongs to it.
        LogRecorder log;
        const QUuid id = f.start(f.prompt(QStringLiteral("Go."), [&](Prompt &p) { p.outputFilePath = path; }),
                                 f.profile());
        QVERIFY(f.waitUntilEnded(id));
        const Run run = *f.stored(id);
        QCOMPARE(run.status, RunStatus::succeeded);
        QCOMPARE(run.outputFilePath, std::nullopt);
        // Compares the beginning only, because the reason after the last colon comes from the
        // system and may differ.
        QVERIFY(run.errorMessage &&
                run.errorMessage->startsWith(QStringLiteral("Output file could not be written: ") + path +
                                             QStringLiteral(": ")));
        QCOMPARE(log.messages(AppLog::execution(), AppLog::Level::Error).size(), 1);
        QCOMPARE(f.sounds.played(), (QStringList{"started", "completed"}));
    }

    // A relative artifact folder, the prompt's or the project's, is taken inside the run's output
    // folder (where a relative output file goes), never the application's working folder.
    void relativeArtifactFoldersStayInTheRunsOutputFolder_data()
    {
        // The third column is the expected folder after the path is cleaned, relative to the
        // output folder.
        QTest::addColumn<QString>("promptFolder");
        QTest::addColumn<QString>("projectFolder");
        QTest::addColumn<QString>("inOutputFolder");
        QTest::newRow("the prompt's") << ".config/autostart"
                                      << ""
                                      << ".config/autostart";
        // The slash at the end is dropped from the expected folder.
        QTest::newRow("the project's") << ""
                                       << "renders/"
                                       << "renders";
        // When both are set, the prompt's folder wins and the project's is not used at all.
        QTest::newRow("the prompt's first") << "mine"
                                            << "theirs"
                                            << "mine";
        // Climbing stops at the output folder.
        QTest::newRow("above it") << "../../x"
                                  << ""
                                  << "x";
        // Step by step: a is entered and left again, the next step up stops at the output folder,
        // b is entered and left, and c remains.
        QTest::newRow("above it from inside") << "a/./../../b/../c"
                                              << ""
                                              << "c";
    }
    void relativeArtifactFoldersStayInTheRunsOutputFolder()
    {
        // Checks each row twice: first the folder that is worked out from prompt and project, then
        // the place where a run really writes its artifact.
        QFETCH(QString, promptFolder);
        QFETCH(QString, projectFolder);
        QFETCH(QString, inOutputFolder);
        ExecutionServiceFixture f;
        QTemporaryDir output;
        f.settings.set(&AppSettings::defaultOutputDirectory, std::optional<QString>(output.path()));
        Project project = f.project;
        project.artifactFolderPath = projectFolder;
        // The project is saved before the lookup, because the artifact folder is read through the
        // repository and not from this copy.
        QVERIFY(ProjectRepository(f.library.pool).saveProject(project).hasValue());
        const Prompt prompt = f.prompt(QStringLiteral("Go."), [&](Prompt &p) {
            p.name = QStringLiteral("Draw it");
            p.artifactFolderPath = promptFolder;
        });
        // For a relative folder the second member is the output folder. For an absolute one it is
        // the artifact folder itself, as the next test shows.
        QCOMPARE(RunArtifactService::artifactFolder(prompt, ProjectRepository(f.library.pool), output.path()),
                 std::optional(RunArtifactFolder{output.filePath(inOutputFolder), output.path()}));

        RunResult result;
        result.output = QStringLiteral("drawn");
        RunArtifactResult artifact;
        artifact.kind = RunArtifactKind::image;
        artifact.displayName = QStringLiteral("Sketch.png");
        artifact.data = QByteArray("img");
        result.artifacts = {artifact};
        f.adapter->answerResult(result);
        const QUuid id = f.start(prompt, f.profile());
        QVERIFY(f.waitUntilEnded(id));
        // Each run gets a subfolder made of the prompt's name, with hyphens for spaces, and the
        // local time of the fake clock. The C locale keeps the digits the same on all systems.
        const QString folder =
            output.filePath(inOutputFolder) + QStringLiteral("/Draw-it-") +
            QLocale::c().toString(f.clock.now().toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
        QCOMPARE(read(folder + QStringLiteral("/Sketch.png")), QByteArray("img"));
        // The same relative path under the working folder must not exist, which would be the sign
        // of a path used without its base.
        QVERIFY(!QFileInfo::exists(QDir::current().filePath(inOutputFolder)));
    }

    // Covers the choice of the folder: a blank prompt folder counts as unset and leaves the choice
    // to the project, the prompt's own folder comes first, and with neither there is no folder.
    void artifactFolderComesFromThePromptOrItsProject()
    {
        ExecutionServiceFixture f;
        Project project = f.project;
        // The spaces around the path are removed and the tilde becomes the login home, so the
        // stored text may be just what a user typed.
        project.artifactFolderPath = QStringLiteral(" ~/Artifacts ");
        QVERIFY(ProjectRepository(f.library.pool).saveProject(project).hasValue());
        const Prompt prompt = f.prompt(QStringLiteral("Go."), [](Prompt &p) {
            p.name = QStringLiteral("Draw it");
            p.artifactFolderPath = QStringLiteral("   ");
        });
        // Absolute folders do not depend on this base, so it does not appear in the expected
        // values and need not exist.
        const QString base = QStringLiteral("/runs/out");
        QCOMPARE(RunArtifactService::artifactFolder(prompt, ProjectRepository(f.library.pool), base),
                 std::optional(RunArtifactFolder{f.login.home() + QStringLiteral("/Artifacts"),
                                                 f.login.home() + QStringLiteral("/Artifacts")}));
        // A changed copy used for the lookup alone; the run below starts with the first prompt and
        // so uses the project's folder.
        Prompt own = prompt;
        own.artifactFolderPath = QStringLiteral("/srv/out");
        QCOMPARE(RunArtifactService::artifactFolder(own, ProjectRepository(f.library.pool), base),
                 std::optional(RunArtifactFolder{QStringLiteral("/srv/out"), QStringLiteral("/srv/out")}));

        RunResult result;
        result.output = QStringLiteral("drawn");
        RunArtifactResult artifact;
        artifact.kind = RunArtifactKind::image;
        artifact.displayName = QStringLiteral("Sketch.png");
        artifact.data = QByteArray("img");
        result.artifacts = {artifact};
        f.adapter->answerResult(result);
        const QUuid id = f.start(prompt, f.profile());
        QVERIFY(f.waitUntilEnded(id));
        const QString folder =
            f.login.home() + QStringLiteral("/Artifacts/Draw-it-") +
            QLocale::c().toString(f.clock.now().toLocalTime(), QStringLiteral("yyyy-MM-dd-HHmmss"));
        QCOMPARE(read(folder + QStringLiteral("/Sketch.png")), QByteArray("img"));

        // Without a folder anywhere and without artifacts, nothing is made.
        project.artifactFolderPath.reset();
        QVERIFY(ProjectRepository(f.library.pool).saveProject(project).hasValue());
        QCOMPARE(RunArtifactService::artifactFolder(prompt, ProjectRepository(f.library.pool), base),
                 std::nullopt);
        // Replaces the answer that carried an artifact, since the adapter would otherwise give it
        // to the next run as well.
        f.adapter->answerResult(RunResult{QStringLiteral("plain"), 0, std::nullopt, {}});
        const QUuid plain = f.start(prompt, f.profile());
        QVERIFY(f.waitUntilEnded(plain));
        // The default area gets no folder for this run either, so runs without artifacts leave no
        // empty folders behind.
        QVERIFY(!QDir(*DataFolder::subfolder(QStringLiteral("RunArtifacts")) + u'/' + UuidText::format(plain))
                     .exists());
    }

    // A run can end before the writer has committed its row (a change waits for the rest of the
    // writer's interval after a commit); its artifacts refer to that row and are recorded all the same.
    void artifactsOfARunEndingBeforeItsRowIsCommitted()
    {
        // The artifact's row refers to the run's row, so saving it too early would fail. The run
        // is made to end as fast as it can, right after another run's commit.
        ExecutionServiceFixture f;
        const Prompt prompt = f.prompt(QStringLiteral("Draw."));
        // Whether the gap is hit depends on timing, so the sequence is repeated to make a miss in
        // all rounds unlikely.
        for (int round = 0; round < 5; ++round) {
            // A commit just now: the next run's row waits for the writer's interval.
            const QUuid before = f.start(prompt, f.profile());
            QVERIFY(f.waitUntilEnded(before));
            RunResult result;
            result.output = QStringLiteral("drawn");
            RunArtifactResult artifact;
            artifact.kind = RunArtifactKind::image;
            artifact.data = QByteArray("img");
            result.artifacts = {artifact};
            f.adapter->answerResult(result);
            // A new recorder in each round, attached after the earlier run has ended, so the log
            // holds the lines of this round's run.
            LogRecorder log;
            const QUuid id = f.start(prompt, f.profile());
            // Not through the fixture's reads, which wait for the writes.
            QTRY_VERIFY(f.service->activeRuns().isEmpty());
            QVERIFY(!log.contains(QStringLiteral("Failed to save artifact")));
            QCOMPARE(f.service->artifactService().artifacts(id)->size(), 1);
            // Back to a plain answer, so the first run of the next round brings no artifact of its
            // own.
            f.adapter->answerResult(RunResult{QStringLiteral("plain"), 0, std::nullopt, {}});
        }
    }

    // Quitting with a tool running and a run waiting behind it: both read as ended by quitting,
    // and the tool got its stop.
    void quittingEndsRunningAndQueuedRuns()
    {
        // The shutdown has to end two runs in different states, one with a live process and one
        // that never started, and leave both rows complete with the same reason.
        ExecutionServiceFixture f;
        // A single slot keeps the second run in the queue for as long as the tool works.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        const QUuid running = f.startOnFakeClaude(QStringLiteral("exit 130"));
        const ScriptFolder &folder = f.login.folder();
        const QUuid queued = f.start(
            f.prompt(QStringLiteral("Next.")),
            f.profile(AIBackend::claudeCLI,
                      {{QStringLiteral("executablePath"), folder.filePath(QStringLiteral("claude"))}}));
        // The lambda is called only if the file did not appear in time. It lets pending events
        // settle and returns false, so the check still fails.
        QVERIFY(folder.waitForFile(QStringLiteral("started"), 20000) || [&] {
            ExecutionServiceFixture::settle();
            return false;
        }());
        QTRY_COMPARE_WITH_TIMEOUT(f.status(running), RunStatus::running, 20000);
        // Makes sure the second run is really waiting, so the shutdown meets one run of each
        // state.
        QTRY_COMPARE(f.service->queueSnapshot().pending, qint64(1));

        f.service->shutdown(std::chrono::milliseconds(10000), std::chrono::milliseconds(10000));
        // The script writes down the signals it gets; exactly one INT means the tool was asked to
        // stop once and no other signal was recorded.
        QCOMPARE(folder.read(QStringLiteral("signals")).trimmed(), QByteArray("INT"));
        for (const QUuid &id : {running, queued}) {
            const std::optional<Run> run = f.stored(id);
            QCOMPARE(run->status, RunStatus::cancelled);
            QCOMPARE(run->errorMessage.value_or(QString()), QStringLiteral("Run stopped because ") +
                                                                AppInfo::displayName() +
                                                                QStringLiteral(" quit."));
            QVERIFY(run->completedAt);
        }
        // Nothing may stay active after the shutdown returns.
        QVERIFY(f.service->activeRuns().isEmpty());
    }

    // The real claude adapter on a fake tool: the stop reaches the tool as SIGINT, and the run's
    // own end afterwards writes nothing.
    void stoppingARealToolRun()
    {
        // The same race as with the held adapter, this time with a real process that ends on its
        // own after the signal, so its exit arrives when the run is already stored as cancelled.
        ExecutionServiceFixture f;
        const QUuid id = f.startOnFakeClaude(QStringLiteral("exit 130"));
        const ScriptFolder &folder = f.login.folder();
        QVERIFY(folder.waitForFile(QStringLiteral("started"), 20000) || [&] {
            ExecutionServiceFixture::settle();
            return false;
        }());
        // Waits for the stored status as well as for the script's file, because the process can be
        // up before the row says so.
        QTRY_COMPARE_WITH_TIMEOUT(f.status(id), RunStatus::running, 20000);

        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        // No callback is passed, so the stop is stored without waiting for the service's answer.
        f.service->cancelQueuedJob(id, {});
        f.jobHost().markRunCancelled(id, std::nullopt, ExecutionService::stoppedByUserMessage());
        QVERIFY(f.waitUntilEnded(id, 20000));
        ExecutionServiceFixture::settle(20);

        QCOMPARE(folder.read(QStringLiteral("signals")).trimmed(), QByteArray("INT"));
        QCOMPARE(f.status(id), RunStatus::cancelled);
        QCOMPARE(f.stored(id)->errorMessage,
                 std::optional<QString>(ExecutionService::stoppedByUserMessage()));
        // One update in total: the exit of the process after the stop did not produce another.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.sounds.played(), (QStringList{"started", "errored"}));
    }
};

// Runs on a core application with an event loop but no GUI, so it needs no display. The moc file
// below is included because the test class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_RunJob)
#include "tst_RunJob.moc"
