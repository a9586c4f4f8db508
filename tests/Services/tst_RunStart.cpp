/*
 * Starts runs through the execution service and checks what is stored for each, what is held in
 * memory and what reaches the adapter. A test builds its own ExecutionServiceFixture, whose clock,
 * settings, prompter, sounds and adapter stand around the service and are set up before the start.
 * The start returns with the run already stored, so checks made straight after it see the queued
 * or skipped state; waiting or settling then lets the queue and adapter act. Data-driven tests
 * take their rows from the function of the same name ending in _data. The tests of time-outs and
 * batch confirmation start no run.
 */
#include "ExecutionServiceFixture.h"
#include "Models/SnippetRenderer.h"
#include "Services/Execution/RunInputs.h"
#include "Storage/SnippetRepository.h"
#include "Utilities/MonotonicClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

namespace {

// An absent snapshot gives an empty object, and so does text that is not a JSON object. Looking up
// a key then yields an empty string, so the comparison in the test fails instead of reading a
// missing value.
QJsonObject object(const std::optional<QByteArray> &json)
{
    return json ? QJsonDocument::fromJson(*json).object() : QJsonObject();
}

} // namespace

class tst_RunStart : public QObject {
    Q_OBJECT

private:
    // Must run before the start, because the snippet's text is already in the prompt snapshot when
    // the start returns. A failing QVERIFY here leaves only this helper: the test is marked as
    // failed but goes on.
    static void storeSnippet(ExecutionServiceFixture &f, const QString &identifier, const QString &content)
    {
        const Snippet snippet = Snippet::withIdentifier(UuidText::generate(), identifier, QString(), content,
                                                        f.clock.now(), f.clock.now(), false);
        QVERIFY(SnippetRepository(f.library.pool).saveSnippet(snippet).hasValue());
    }

private Q_SLOTS:
    void recordsTheQueuedRun()
    {
        ExecutionServiceFixture f;
        storeSnippet(f, QStringLiteral("greet"), QStringLiteral("Hello"));
        // One text covers four kinds of replacement: a stored snippet, a variable with a preset, a
        // variable without one and a follow-up prompt token. The outer blanks and the final line
        // break are there to be trimmed.
        const Prompt prompt = f.prompt(
            QStringLiteral("  Summarise {{SNIPPET:greet}} for {{VAR:Audience}} in {{VAR:project-name}}.\n"
                           "{{PROMPT:next-step}}\n"));
        // The blanks around the model name separate two rules: the run's own model is trimmed,
        // while the profile snapshot keeps the name as entered.
        AIProfile profile = f.profile(AIBackend::codexCLI, {}, QStringLiteral(" gpt-5 "));
        // Passed as the caller holds it: the request gets it unchanged, only the snapshot is masked.
        profile.config.insert(QStringLiteral("accessToken"), QStringLiteral("tk-real"));
        // A text input is summarised by its trimmed text and a file input by its file name, which
        // gives "note, library.sqlite" further down. The library's own file serves as a file that
        // exists.
        const QList<InputAsset> inputs{ExecutionServiceFixture::textInput(QStringLiteral(" note ")),
                                       ExecutionServiceFixture::fileInput(f.library.filePath())};
        RunStartOptions options;
        options.origin = RunOrigin::automated;
        options.triggerID = UuidText::generate();
        options.triggerName = QStringLiteral("Inbox");
        // With presets given, an automated run needs no dialog. The second name occurs nowhere in
        // the prompt, so it must be missing from the stored values.
        options.presetValues =
            PromptVariableResolver::Values{{QStringLiteral("Audience"), QStringLiteral(" the team ")},
                                           {QStringLiteral("unused"), QStringLiteral("x")}};
        // Both ids are fresh and belong to no stored run, so the start has to record them as
        // given.
        options.parentRunID = UuidText::generate();
        options.rootRunID = UuidText::generate();
        options.chainDepth = 2;

        // Attached before the start, because the one expected signal is counted as soon as the
        // start returns.
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        const QUuid id = f.start(prompt, profile, inputs, options);

        // Recorded at once; the job has not reached the queue yet.
        const std::optional<Run> run = f.stored(id);
        // Ends the test here if nothing was stored; the lines below read through the optional.
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::queued);
        QCOMPARE(run->promptID, std::optional<QUuid>(prompt.id));
        // The snippet became Hello. The preset " the team " kept its blanks, hence two spaces on
        // either side of it. The project name was filled in without a preset, and the follow-up
        // token was taken out before the end was trimmed.
        QCOMPARE(run->promptSnapshot, QStringLiteral("Summarise Hello for  the team  in Work."));
        QCOMPARE(run->promptNameSnapshot, prompt.name);
        QCOMPARE(run->model, QStringLiteral("gpt-5"));
        QCOMPARE(run->inputSummary, QStringLiteral("note, library.sqlite"));
        // Exact equality works because the fixture's clock has not been advanced since the start.
        QCOMPARE(run->startedAt, f.clock.now());
        // A run that is only queued has no end, duration, request or error yet. These are null,
        // whereas the output is an empty string.
        QCOMPARE(run->completedAt, std::nullopt);
        QCOMPARE(run->durationMs, std::nullopt);
        QCOMPARE(run->requestSnapshot, std::nullopt);
        QCOMPARE(run->errorMessage, std::nullopt);
        QCOMPARE(run->output, QString());
        QCOMPARE(run->triggerType, RunOrigin::automated);
        QCOMPARE(run->triggerID, options.triggerID);
        QCOMPARE(run->triggerNameSnapshot, std::optional<QString>(QStringLiteral("Inbox")));
        QCOMPARE(run->parentRunId, options.parentRunID);
        QCOMPARE(run->rootRunId, options.rootRunID);
        QCOMPARE(run->chainDepth, qint64(2));

        // The prompt data holds the text after replacement, not the template with its tokens.
        QCOMPARE(object(run->promptDataSnapshot).value(u"promptText").toString(), run->promptSnapshot);
        const QJsonObject profileSnapshot = object(run->aiProfileSnapshot);
        QCOMPARE(profileSnapshot.value(u"config").toObject().value(u"accessToken").toString(),
                 QStringLiteral("[redacted]"));
        QCOMPARE(profileSnapshot.value(u"model").toString(), QStringLiteral(" gpt-5 "));
        QCOMPARE(QJsonDocument::fromJson(*run->inputSnapshot).array().size(), 2);
        QCOMPARE(*run->variableValuesSnapshot, QByteArray(R"({"Audience":" the team "})"));

        // The token removed from the text lives on here as a command filed under the run's id.
        const QList<PromptWorkflowCommand> commands = f.service->workflowCommandsByRunID().value(id);
        QCOMPARE(commands.size(), 1);
        QCOMPARE(commands.first().kind, PromptWorkflowCommand::Kind::prompt(QStringLiteral("next-step")));
        // The service already counts the run as active although the queue snapshot below is still
        // empty. All these checks have to come before the wait, which lets the job move on.
        QCOMPARE(f.service->activeRuns().value(id).status, RunStatus::queued);
        QCOMPARE(updates.size(), 1);
        QCOMPARE(f.adapter->calls(), 0);
        QCOMPARE(f.service->queueSnapshot(), RunQueueSnapshot::empty());
        QVERIFY(f.sounds.log.isEmpty());

        QVERIFY(f.waitUntilEnded(id));
        // Only the first sound is compared, since another may follow when the run completes.
        QCOMPARE(f.sounds.played().first(), QStringLiteral("started"));
        const RunRequest sent = f.adapter->requests().first();
        QCOMPARE(sent.profile.config.value(QStringLiteral("accessToken")), QStringLiteral("tk-real"));
        QCOMPARE(sent.prompt.promptText, run->promptSnapshot);
        QCOMPARE(sent.inputs, inputs);
        // The helper returns whole seconds as an integer and the request holds a double; QCOMPARE
        // needs the same type on both sides.
        QCOMPARE(sent.timeout, double(RunInputs::effectiveTimeout(profile, f.settings.settings())));
    }

    // Covers the gap between recording a run and its job reaching the queue. The cancel comes with
    // no pause after the start, so it must also hold for a job that arrives later.
    void stopBeforeTheJobArrives()
    {
        ExecutionServiceFixture f;
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        // What stopping a run does: ask the queue, then record the stop.
        f.service->cancelQueuedJob(id, {});
        f.jobHost().markRunCancelled(id, std::nullopt, ExecutionService::stoppedByUserMessage());
        // Gives a late job the time to arrive. Without this pause the adapter's zero calls would
        // prove nothing.
        ExecutionServiceFixture::settle(20);
        QCOMPARE(f.adapter->calls(), 0);
        QCOMPARE(f.status(id), RunStatus::cancelled);
        QCOMPARE(f.service->queueSnapshot().pending, qint64(0));
        // Stopping also drops the run's entry of follow-up commands, not just its job.
        QVERIFY(!f.service->workflowCommandsByRunID().contains(id));
    }

    // An accepted run has an entry even when no command was found, so "no commands" differs from
    // "no such run". A refused or stopped run has no entry at all.
    void promptWithoutTokensKeepsAnEmptyCommandList()
    {
        ExecutionServiceFixture f;
        const QUuid id = f.start(f.prompt(QStringLiteral("Go {{PROMPT:Not A Code}}.")), f.profile());
        QVERIFY(f.service->workflowCommandsByRunID().contains(id));
        QVERIFY(f.service->workflowCommandsByRunID().value(id).isEmpty());
        // A token with an invalid code stays in the text that is sent.
        QCOMPARE(f.stored(id)->promptSnapshot, QStringLiteral("Go {{PROMPT:Not A Code}}."));
    }

    // Each row fails one condition for starting and gives the exact message stored with the
    // skipped run. Markers in angle brackets stand for "do not set this", which an empty text
    // could not tell apart from an empty set of values.
    void refusedStarts_data()
    {
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outputPath");
        QTest::addColumn<QString>("presets"); // "<none>" or "name=value;..."
        QTest::addColumn<QString>("dialog");  // "<cancel>", or the values the dialog gives
        QTest::addColumn<QString>("message");
        // The origin travels as an int in the table and is turned back into the enum by the test.
        const int manual = int(RunOrigin::manual);
        const QString twoVariables = QStringLiteral("Write {{VAR:Audience}} a {{VAR:tone}} note.");
        // An automated run cannot open the dialog, so missing values end it at once. The message
        // lists the names in the order in which the text uses them.
        QTest::newRow("automated run without values")
            << int(RunOrigin::automated) << twoVariables << ""
            << "<none>"
            << "<cancel>"
            << "Automated run skipped because this prompt needs values for: Audience, tone";
        QTest::newRow("chained run without values")
            << int(RunOrigin::chained) << twoVariables << ""
            << "<none>"
            << "<cancel>"
            << "Automated run skipped because this prompt needs values for: Audience, tone";
        // Giving presets rules out the dialog even for a manual run. A value of two blanks counts
        // as not filled in, so only tone is named and Audience is not.
        QTest::newRow("a blank preset value") << manual << twoVariables << ""
                                              << "Audience=Ann;tone=  "
                                              << "<cancel>"
                                              << "Fill in all prompt variables before running: tone";
        QTest::newRow("the dialog cancelled") << manual << twoVariables << ""
                                              << "<none>"
                                              << "<cancel>"
                                              << "Run cancelled while waiting for prompt variables.";
        // The answer holds tone alone. A name missing from the answer is treated like a blank one.
        QTest::newRow("the dialog left a value blank")
            << manual << twoVariables << ""
            << "<none>"
            << "tone=dry"
            << "Fill in all prompt variables before running: Audience";
        // The test does attach an input, but it is text and not a file, so there is no file name
        // to insert.
        QTest::newRow("input file variable, no file")
            << manual << "Read {{VAR:input-file-name}}."
            << ""
            << "<none>"
            << "<cancel>"
            << "This prompt uses an input file variable, but no input file was attached.";
        // The path is a single blank: it is set on the prompt, yet counts as no output file.
        QTest::newRow("output file variable, no output file")
            << manual << "Save as {{VAR:output-file-basename}}."
            << " "
            << "<none>"
            << "<cancel>"
            << "This prompt uses an output file variable, but no output file is configured.";
        // The prompt text has no variable at all. The path asks for the file name that would have
        // to come from the path itself, so it can never be resolved and is treated as not
        // configured.
        QTest::newRow("output path that names itself")
            << manual << "Go."
            << "{{VAR:output-file-name}}"
            << "<none>"
            << "<cancel>"
            << "This prompt uses an output file variable, but no output file is configured.";
        QTest::newRow("a missing snippet")
            << manual << "Use {{SNIPPET:nowhere}}."
            << ""
            << "<none>"
            << "<cancel>"
            << SnippetRenderer::RenderError::missingSnippet(QStringLiteral("nowhere")).description();
    }
    void refusedStarts()
    {
        QFETCH(int, origin);
        QFETCH(QString, text);
        QFETCH(QString, outputPath);
        QFETCH(QString, presets);
        QFETCH(QString, dialog);
        QFETCH(QString, message);

        ExecutionServiceFixture f;
        const Prompt prompt = f.prompt(text, [&](Prompt &p) {
            if (!outputPath.isEmpty())
                p.outputFilePath = outputPath;
        });
        RunStartOptions options;
        options.origin = RunOrigin(origin);
        // Splits at semicolons, then at the first equals sign: "Audience=Ann;tone=  " gives Ann
        // and two blanks. Values are not trimmed, which the rows about blanks depend on, and a
        // value may itself contain an equals sign.
        const auto values = [](const QString &pairs) {
            PromptVariableResolver::Values map;
            for (const QString &pair : pairs.split(u';', Qt::SkipEmptyParts))
                map.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
            return map;
        };
        if (presets != u"<none>")
            options.presetValues = values(presets);
        // With no answer queued, the prompter behaves as if the dialog had been cancelled.
        if (dialog != u"<cancel>")
            f.prompter.variableAnswers.append(values(dialog));
        const QList<InputAsset> inputs{ExecutionServiceFixture::textInput(QStringLiteral("some text"))};

        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        // Moves time on after the fixture was built, so the end time checked below has to be read
        // during the start.
        f.clock.advance(10);
        const QUuid id = f.start(prompt, f.profile(), inputs, options);
        const std::optional<Run> run = f.stored(id);
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::skipped);
        QCOMPARE(run->errorMessage, std::optional<QString>(message));
        // A refused run keeps the template with its tokens, because no finished text exists.
        QCOMPARE(run->promptSnapshot, prompt.promptText);
        QVERIFY(run->promptDataSnapshot && run->aiProfileSnapshot && run->inputSnapshot);
        // Null here, unlike an accepted run without custom variables, which stores an empty JSON
        // object.
        QCOMPARE(run->variableValuesSnapshot, std::nullopt);
        QCOMPARE(run->inputSummary, QStringLiteral("some text"));
        // A skipped run ends the moment it is recorded, but it gets no duration because it never
        // ran.
        QCOMPARE(run->completedAt, std::optional<QDateTime>(f.clock.now()));
        QCOMPARE(run->durationMs, std::nullopt);
        QCOMPARE(run->triggerType, RunOrigin(origin));
        QVERIFY(!f.service->activeRuns().contains(id));
        QVERIFY(!f.service->workflowCommandsByRunID().contains(id));
        QCOMPARE(updates.size(), 1);
        // The dialog is asked only for a manual run without values.
        const bool asks =
            origin == int(RunOrigin::manual) && presets == u"<none>" && text.contains(u"Audience");
        // Two rows reach the dialog: the cancelled one and the one with a value left blank. The
        // other manual rows are refused without a question.
        QCOMPARE(f.prompter.variableQuestions.size(), asks ? 1 : 0);
        if (asks) {
            QCOMPARE(f.prompter.variableQuestions.first().names, (QStringList{"Audience", "tone"}));
            QCOMPARE(f.prompter.variableQuestions.first().promptName, prompt.name);
        }

        ExecutionServiceFixture::settle(20);
        QCOMPARE(f.adapter->calls(), 0);
        QCOMPARE(f.service->queueSnapshot(), RunQueueSnapshot::empty());
        // The error sound is the only one: a refused run never plays the start sound.
        QCOMPARE(f.sounds.played(), QStringList{"errored"});
    }

    // Each row gives the text to be sent and the JSON of the stored values. An empty dialog column
    // queues no answer, so such a row would be skipped if the start asked for values.
    void acceptedStarts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outputPath");
        QTest::addColumn<QString>("presets");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("sentText");
        QTest::addColumn<QByteArray>("values");
        // Unlike the input file's name, the count has a value without any file: 0. Built-in
        // variables are not stored among the values.
        QTest::newRow("file count without a file") << "Files: {{VAR:input-file-count}}"
                                                   << ""
                                                   << "<none>"
                                                   << ""
                                                   << "Files: 0" << QByteArray("{}");
        QTest::newRow("presets without custom variables") << "Go."
                                                          << ""
                                                          << "a=b"
                                                          << ""
                                                          << "Go." << QByteArray("{}");
        // Blanks in an answer survive, so "Dear " followed by " Ann " shows two spaces. A name
        // that the dialog adds is stored even if the text lacks it, whereas unused presets are
        // dropped.
        QTest::newRow("dialog values kept as given")
            << "Dear {{VAR:Name}},"
            << ""
            << "<none>"
            << "Name= Ann ;extra=x"
            << "Dear  Ann ," << QByteArray(R"({"Name":" Ann ","extra":"x"})");
        // Topic occurs only in the output path, and it still counts as a variable of the run. The
        // path is resolved first, to out/plan.md, and its file name then fills the variable in the
        // text.
        QTest::newRow("output variables with an output file")
            << "Save as {{VAR:output-file-name}}."
            << "out/{{VAR:Topic}}.md"
            << "Topic=plan"
            << ""
            << "Save as plan.md." << QByteArray(R"({"Topic":"plan"})");
    }
    void acceptedStarts()
    {
        QFETCH(QString, text);
        QFETCH(QString, outputPath);
        QFETCH(QString, presets);
        QFETCH(QString, dialog);
        QFETCH(QString, sentText);
        QFETCH(QByteArray, values);
        ExecutionServiceFixture f;
        const auto map = [](const QString &pairs) {
            PromptVariableResolver::Values result;
            for (const QString &pair : pairs.split(u';', Qt::SkipEmptyParts))
                result.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
            return result;
        };
        const Prompt prompt = f.prompt(text, [&](Prompt &p) {
            if (!outputPath.isEmpty())
                p.outputFilePath = QDir::tempPath() + QStringLiteral("/vc-start-test/") + outputPath;
        });
        RunStartOptions options;
        if (presets != u"<none>")
            options.presetValues = map(presets);
        if (!dialog.isEmpty())
            f.prompter.variableAnswers.append(map(dialog));
        const QUuid id = f.start(prompt, f.profile(), {}, options);
        const std::optional<Run> run = f.stored(id);
        QCOMPARE(run->status, RunStatus::queued);
        QCOMPARE(run->promptSnapshot, sentText);
        QCOMPARE(*run->variableValuesSnapshot, values);
        // Stops the run by the same two calls as stopBeforeTheJobArrives, since this test is about
        // the recorded start only.
        f.service->cancelQueuedJob(id, {});
        f.jobHost().markRunCancelled(id, std::nullopt, ExecutionService::stoppedByUserMessage());
    }

    // Waits for a successful end before looking at the log, so both the start and the completion
    // had their chance to make a sound.
    void startSoundFollowsItsSetting()
    {
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::triggerStartSoundEnabled, false);
        f.settings.set(&AppSettings::triggerCompleteSoundEnabled, false);
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(f.status(id), RunStatus::succeeded);
        QVERIFY(f.sounds.log.isEmpty());
    }

    // A positive whole number in the profile is used as it is. Otherwise the default from the
    // settings applies, raised to at least 600 seconds for a CLI and 180 for an API: a default of
    // 300 gives 600 for the one and stays 300 for the other.
    void timeouts_data()
    {
        QTest::addColumn<int>("backend");
        QTest::addColumn<QString>("setting"); // "<none>": not set
        QTest::addColumn<int>("defaultSeconds");
        QTest::addColumn<int>("expected");
        const int cli = int(AIBackend::geminiCLI);
        const int api = int(AIBackend::openAICompatibleAPI);
        QTest::newRow("profile value") << cli << "45" << 3600 << 45;
        // Parsed as 7 despite the blanks and the sign. It also stays below 180, because the floor
        // does not apply to a profile's own value.
        QTest::newRow("profile value with blanks and sign") << api << " +7 " << 3600 << 7;
        QTest::newRow("no upper bound") << cli << "86400" << 10 << 86400;
        QTest::newRow("CLI floor") << cli << "<none>" << 300 << 600;
        QTest::newRow("API takes the default") << api << "<none>" << 300 << 300;
        QTest::newRow("API floor") << api << "<none>" << 30 << 180;
        QTest::newRow("default raises the floor") << cli << "<none>" << 3600 << 3600;
        // Zero, negative numbers and words count as not set, so the default of 10 is taken and
        // then raised to the floor.
        QTest::newRow("zero falls back") << cli << "0" << 10 << 600;
        QTest::newRow("negative falls back") << api << "-5" << 10 << 180;
        QTest::newRow("not a number") << cli << "soon" << 10 << 600;
    }
    void timeouts()
    {
        QFETCH(int, backend);
        QFETCH(QString, setting);
        QFETCH(int, defaultSeconds);
        QFETCH(int, expected);
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::defaultTimeoutSeconds, defaultSeconds);
        AIProfile profile;
        profile.backend = AIBackend(backend);
        if (setting != u"<none>")
            profile.config.insert(QStringLiteral("timeoutSeconds"), setting);
        QCOMPARE(RunInputs::effectiveTimeout(profile, f.settings.settings()), qint64(expected));
    }

    // Batches below 100 runs are confirmed without a question; 100 is the first size that asks.
    // The queued answers are used in order: yes for 100, no for 250.
    void batchConfirmation()
    {
        ExecutionServiceFixture f;
        QVERIFY(f.service->confirmBatch(99));
        QVERIFY(f.prompter.batchQuestions.isEmpty());
        f.prompter.batchAnswers = {true, false};
        QVERIFY(f.service->confirmBatch(100));
        QVERIFY(!f.service->confirmBatch(250));
        QCOMPARE(f.prompter.batchQuestions, (QList<qint64>{100, 250}));
        QCOMPARE(RunPrompter::batchConfirmationMessage(100),
                 QStringLiteral("This will create 100 prompt runs."));
        // Five digits show that the number is written without a thousands separator.
        QCOMPARE(RunPrompter::batchConfirmationMessage(12345),
                 QStringLiteral("This will create 12345 prompt runs."));
    }
};

// Runs the tests under a QCoreApplication, which provides an event loop without a display.
QTEST_GUILESS_MAIN(tst_RunStart)
#include "tst_RunStart.moc"
