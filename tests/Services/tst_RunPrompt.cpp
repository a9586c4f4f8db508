/*
 * Exercises how the service turns a prompt and its run options into one of three results: a ready
 * request, a recorded skipped run, or a refusal with a message. It also covers batches, profile
 * resolution and looking up a run. Every test builds its own fixture, so no state passes between
 * tests or data rows. Answers for the scripted prompter have to be queued before the call that may
 * ask for them. Sounds are delivered in a later turn, so tests call settle() before they check the
 * final sound log.
 */
#include "ExecutionServiceFixture.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/RunRepository.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Gives -1 when the fetch fails, so a broken read cannot pass for "no runs stored" in the checks
// against 0. The limit is far above the 120 runs that the largest batch here records.
qsizetype storedRunCount(ExecutionServiceFixture &f)
{
    const auto runs = f.committedRuns().fetchRecentRuns(100000);
    return runs ? runs->size() : -1;
}

// Stores a profile whose model is derived from its name: "Alpha" gets "alpha-model". A failed save
// ends the test program through qFatal, because later checks would mean nothing without the
// profile.
AIProfile namedProfile(ExecutionServiceFixture &f, const QString &name, bool isDefault = false)
{
    AIProfile profile;
    profile.id = UuidText::generate();
    profile.name = name;
    profile.backend = AIBackend::claudeCLI;
    profile.model = name.toLower() + QStringLiteral("-model");
    profile.isDefault = isDefault;
    profile.createdAt = profile.updatedAt = f.clock.now().addDays(-3);
    if (!f.profileRepository().saveProfile(profile))
        qFatal("the profile was not stored");
    // Two checks are needed: the fetch must have succeeded, and it must have found a row. The
    // caller then gets the profile as the repository holds it, and the local copy only if either
    // check fails.
    const auto stored = f.profileRepository().fetchProfile(profile.id);
    return stored && *stored ? **stored : profile;
}

// Saves only the attachment's record; no file is written at storedPath, and the size is a nominal
// 3 bytes. The creation time is a parameter because the order in which attachments join a run
// depends on it.
PromptAttachment storeAttachment(ExecutionServiceFixture &f, const Prompt &prompt, const QString &name,
                                 const QDateTime &createdAt)
{
    PromptAttachment attachment;
    attachment.id = UuidText::generate();
    attachment.promptID = prompt.id;
    attachment.displayName = name;
    attachment.storedPath = f.data.path() + QStringLiteral("/Attachments/") + name;
    attachment.sizeBytes = 3;
    attachment.createdAt = createdAt;
    if (!PromptAttachmentRepository(f.library.pool).saveAttachment(attachment))
        qFatal("the attachment was not stored");
    return attachment;
}

// Carries its data in content and leaves path unset, unlike a file input.
InputAsset clipboardInput(const QString &content)
{
    InputAsset input;
    input.id = UuidText::generate();
    input.type = InputAssetType::clipboard;
    input.content = content;
    return input;
}

// Flattens the three possible results into one line of text, so a data row can state what it
// expects as a string, such as "ready: Gamma". The error case has to be tested first, since an
// outcome holding an error has no run to look into, and the request is read only once isReady() is
// true.
QString describe(const Expected<ConfiguredRun, RunError> &outcome)
{
    if (!outcome)
        return QStringLiteral("error: ") + outcome.error().description();
    if (!outcome->isReady())
        return QStringLiteral("skipped");
    return QStringLiteral("ready: ") + outcome->request().profile.name;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the suffix then runs once per row. QFETCH looks columns up by name and
// type, so a renamed or retyped column must be changed in both places.
class tst_RunPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Pins the order of a request's inputs: typed text, extra inputs, files, then the prompt's own
    // attachments from oldest to newest.
    void inputsAreGatheredInOrder()
    {
        ExecutionServiceFixture f;
        f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Read these."));
        // The newer attachment is saved first, so the expected order, older before newer, can come
        // only from the creation times and not from the order of insertion.
        const PromptAttachment newer =
            storeAttachment(f, prompt, QStringLiteral("newer.pdf"), f.clock.now().addSecs(-10));
        const PromptAttachment older =
            storeAttachment(f, prompt, QStringLiteral("older.txt"), f.clock.now().addSecs(-100));
        const InputAsset dropped = ExecutionServiceFixture::fileInput(QStringLiteral("/tmp/dropped.md"));
        const InputAsset pasted = clipboardInput(QStringLiteral("pasted"));

        RunPromptOptions options;
        // Only the outer whitespace goes; the space between the two words must survive, giving
        // "typed words".
        options.text = QStringLiteral(" \n  typed words \t\n");
        // The first path is listed twice. The repeat is dropped and the first occurrence keeps its
        // place, which leaves a.txt and then b.txt.
        options.files = {QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                         QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt")),
                         QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))};
        options.extraInputs = {dropped, pasted};
        const auto outcome = f.service->runPrompt(prompt, options);
        QVERIFY2(outcome && outcome->isReady(), qPrintable(describe(outcome)));
        const QList<InputAsset> &inputs = outcome->request().inputs;

        // One typed text, two extra inputs, two distinct files and two attachments make 7.
        QCOMPARE(inputs.size(), 7);
        QCOMPARE(inputs[0].type, InputAssetType::text);
        QCOMPARE(inputs[0].content, std::optional<QString>(QStringLiteral("typed words")));
        QCOMPARE(inputs[0].path, std::nullopt);
        QVERIFY(inputs[0].metadata.isEmpty());
        // Comparing whole assets shows that extra inputs pass through untouched, ids included.
        QCOMPARE(inputs[1], dropped);
        QCOMPARE(inputs[2], pasted);
        QCOMPARE(inputs[3].path, std::optional<QString>(QStringLiteral("/tmp/a.txt")));
        QCOMPARE(inputs[4].path, std::optional<QString>(QStringLiteral("/tmp/b.txt")));
        for (int i : {3, 4}) {
            QCOMPARE(inputs[i].type, InputAssetType::file);
            QCOMPARE(inputs[i].content, std::nullopt);
            QVERIFY(inputs[i].metadata.isEmpty());
        }
        // This metadata is what tells an attachment from a file chosen for the run, whose metadata
        // is empty although both carry a path.
        const StringDictionary olderMetadata{{QStringLiteral("source"), QStringLiteral("prompt-attachment")},
                                             {QStringLiteral("displayName"), QStringLiteral("older.txt")}};
        QCOMPARE(inputs[5].path, std::optional<QString>(older.storedPath));
        QCOMPARE(inputs[5].metadata, olderMetadata);
        QCOMPARE(inputs[6].path, std::optional<QString>(newer.storedPath));
        QCOMPARE(inputs[6].metadata.value(QStringLiteral("displayName")), QStringLiteral("newer.pdf"));
        // Every input made here is new.
        QSet<QUuid> ids;
        // A set drops equal ids, so its size matches the list only when no two inputs share one.
        for (const InputAsset &input : inputs)
            ids.insert(input.id);
        QCOMPARE(ids.size(), inputs.size());

        // Nothing is recorded until the caller starts the run.
        QCOMPARE(storedRunCount(f), 0);
        QVERIFY(f.service->activeRuns().isEmpty());

        // Blank text adds no input.
        options.text = QStringLiteral(" \n\t ");
        options.files.clear();
        options.extraInputs.clear();
        // Calling again with the same prompt leaves just the two stored attachments, still with
        // the older one first.
        const auto blank = f.service->runPrompt(prompt, options);
        QVERIFY(blank && blank->isReady());
        QCOMPARE(blank->request().inputs.size(), 2);
        QCOMPARE(blank->request().inputs.first().path, std::optional<QString>(older.storedPath));
    }

    void inputRequirementIsCheckedBeforeAttachments_data()
    {
        // Enum values travel through the table as int and are cast back in the test.
        QTest::addColumn<int>("origin");
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("refused");
        QTest::newRow("manual") << int(RunOrigin::manual) << QString() << true;
        // Context made only of whitespace counts as no input, so this row is refused like the ones
        // with empty context.
        QTest::newRow("automated") << int(RunOrigin::automated) << QStringLiteral(" \n") << true;
        QTest::newRow("chained") << int(RunOrigin::chained) << QString() << true;
        QTest::newRow("context counts as input")
            << int(RunOrigin::automated) << QStringLiteral("see above") << false;
    }

    // The typed text is blank in every row, so only the additional context can meet the
    // requirement. The attachment is present in every row too, and the refusals show that it does
    // not count as input.
    void inputRequirementIsCheckedBeforeAttachments()
    {
        QFETCH(int, origin);
        QFETCH(QString, context);
        QFETCH(bool, refused);
        ExecutionServiceFixture f;
        f.profile();
        const Prompt prompt =
            f.prompt(QStringLiteral("Needs input."), [](Prompt &p) { p.requiresInput = true; });
        storeAttachment(f, prompt, QStringLiteral("always.txt"), f.clock.now());

        RunPromptOptions options;
        options.text = QStringLiteral("   ");
        options.additionalContext = context;
        options.start.origin = RunOrigin(origin);
        const auto outcome = f.service->runPrompt(prompt, options);
        // Lets deferred work run first; without this, the empty sound log below would prove
        // nothing.
        ExecutionServiceFixture::settle();
        if (refused) {
            QCOMPARE(describe(outcome),
                     QStringLiteral("error: This prompt requires input before it can run."));
            // A missing input is a plain refusal even for an automated run: no skipped run is
            // recorded and no sound is played, unlike a skip for want of a profile.
            QCOMPARE(storedRunCount(f), 0);
            QVERIFY(f.sounds.log.isEmpty());
        } else {
            QVERIFY(outcome && outcome->isReady());
        }
    }

    // One row per line of the profile-choice table. "profiles" is how many profiles are stored
    // (named Beta, Alpha, Gamma; Gamma is the default); "pick" is the index the alert answers with
    // among the profiles it shows, or -1 for Cancel.
    void profileChoice_data()
    {
        // "preset" hands over a profile that is not stored, "outcome" is text in the form
        // describe() produces, and "asked" tells whether the prompter must have been consulted.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("preset");
        QTest::addColumn<int>("profiles");
        QTest::addColumn<int>("origin");
        QTest::addColumn<bool>("allowsChoice");
        QTest::addColumn<int>("pick");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("asked");
        const int fixed = int(AIProfileMode::fixed);
        const int runtime = int(AIProfileMode::chooseAtRuntime);
        const int manual = int(RunOrigin::manual);
        const int automated = int(RunOrigin::automated);
        const int chained = int(RunOrigin::chained);
        const QString noProfile =
            QStringLiteral("error: No AI profile configured. Create one in the AI Profiles section.");
        const QString sidebar =
            QStringLiteral("error: Choose an AI profile before running this prompt from the sidebar.");

        QTest::newRow("fixed, preset")
            << fixed << true << 3 << automated << true << -1 << QStringLiteral("ready: Preset") << false;
        // Gamma is chosen for being the default, although Alpha comes first by name. Forbidding a
        // runtime choice has no effect on a prompt with a fixed profile.
        QTest::newRow("fixed, resolved")
            << fixed << false << 3 << manual << false << -1 << QStringLiteral("ready: Gamma") << false;
        // The same lack of profiles has two results: an automated run becomes a recorded skip,
        // while the manual and chained rows below get an error.
        QTest::newRow("fixed, none, automated")
            << fixed << false << 0 << automated << true << -1 << QStringLiteral("skipped") << false;
        QTest::newRow("fixed, none, manual")
            << fixed << false << 0 << manual << true << -1 << noProfile << false;
        QTest::newRow("fixed, none, chained")
            << fixed << false << 0 << chained << true << -1 << noProfile << false;
        // A preset settles the matter before the runtime rules apply, so the run is ready even
        // though choosing is not allowed.
        QTest::newRow("runtime, preset")
            << runtime << true << 3 << manual << false << -1 << QStringLiteral("ready: Preset") << false;
        // An answer is queued here, yet no question may be asked: the refusal has to come before
        // the prompter is reached.
        QTest::newRow("runtime, sidebar")
            << runtime << false << 3 << manual << false << 0 << sidebar << false;
        // The permission to choose is checked before the origin. An automated run without it gets
        // the error, and only with it, as in the next row, the skip.
        QTest::newRow("runtime, not allowed, automated")
            << runtime << false << 3 << automated << false << 0 << sidebar << false;
        QTest::newRow("runtime, automated")
            << runtime << false << 3 << automated << true << 0 << QStringLiteral("skipped") << false;
        // With nothing to choose from, the error comes at once instead of an alert with an empty
        // list.
        QTest::newRow("runtime, manual, none stored")
            << runtime << false << 0 << manual << true << -1 << noProfile << false;
        QTest::newRow("runtime, manual, picked")
            << runtime << false << 3 << manual << true << 2 << QStringLiteral("ready: Gamma") << true;
        // A chained run may ask, just as a manual one does. A pick of -1 queues no answer, which
        // the prompter treats as Cancel.
        QTest::newRow("runtime, chained, cancelled")
            << runtime << false << 3 << chained << true << -1
            << QStringLiteral("error: Run cancelled while waiting for an AI profile.") << true;
    }

    // Runs one row from end to end: store the profiles, queue the answer, call runPrompt, then
    // check the result, the questions asked, the stored runs and the sounds.
    void profileChoice()
    {
        QFETCH(int, mode);
        QFETCH(bool, preset);
        QFETCH(int, profiles);
        QFETCH(int, origin);
        QFETCH(bool, allowsChoice);
        QFETCH(int, pick);
        QFETCH(QString, outcome);
        QFETCH(bool, asked);
        ExecutionServiceFixture f;
        const QStringList names{QStringLiteral("Beta"), QStringLiteral("Alpha"), QStringLiteral("Gamma")};
        // Takes the first names from the list, so 0 stores none and 3 stores them all. They are
        // stored in an order other than by name, which makes the later check of the shown order
        // meaningful.
        for (int i = 0; i < profiles; ++i)
            namedProfile(f, names[i], names[i] == u"Gamma");
        const Prompt prompt =
            f.prompt(QStringLiteral("Choose."), [mode](Prompt &p) { p.aiProfileMode = AIProfileMode(mode); });
        // The alert shows the stored profiles in name order: Alpha, Beta, Gamma.
        if (pick >= 0) {
            // The answer must be in place before runPrompt, which returns only once the choice is
            // made. An index of 2 picks Gamma from the list sorted by name.
            const auto all = f.profileRepository().fetchAllAIProfiles();
            QVERIFY(all && all->size() > pick);
            f.prompter.profileAnswers.append(all->at(pick));
        }

        RunPromptOptions options;
        options.start.origin = RunOrigin(origin);
        options.allowsRuntimeChoice = allowsChoice;
        // This profile exists only in the options. A result of "ready: Preset" therefore shows
        // that it is used as given and not replaced by a stored one.
        if (preset) {
            AIProfile chosen;
            chosen.id = UuidText::generate();
            chosen.name = QStringLiteral("Preset");
            options.presetProfile = chosen;
        }
        const auto result = f.service->runPrompt(prompt, options);
        QCOMPARE(describe(result), outcome);
        QCOMPARE(f.prompter.profileQuestions.size(), asked ? 1 : 0);
        if (asked) {
            QStringList shown;
            for (const AIProfile &profile : f.prompter.profileQuestions.first().profiles)
                shown.append(profile.name);
            QCOMPARE(shown, (QStringList{"Alpha", "Beta", "Gamma"}));
            QCOMPARE(f.prompter.profileQuestions.first().promptName, prompt.name);
        }
        ExecutionServiceFixture::settle();
        // A skip leaves exactly one stored run and plays the error sound.
        if (outcome == u"skipped") {
            QCOMPARE(storedRunCount(f), 1);
            QCOMPARE(f.sounds.played(), QStringList{QStringLiteral("errored")});
        } else {
            // Refusals of a person's run are told, not stored.
            QCOMPARE(storedRunCount(f), 0);
            QVERIFY(f.sounds.log.isEmpty());
        }
        QVERIFY(f.service->activeRuns().isEmpty());
    }

    // Checks the record a skip leaves behind, field by field. The prompt asks for a profile at run
    // time and the run is automated, so it is skipped even though a profile is stored.
    void skippedAutomatedRunIsRecorded()
    {
        ExecutionServiceFixture f;
        const Prompt prompt = f.prompt(QStringLiteral("Sort {{VAR:input-file-name}}.\n"),
                                       [](Prompt &p) { p.aiProfileMode = AIProfileMode::chooseAtRuntime; });
        namedProfile(f, QStringLiteral("Alpha"));
        storeAttachment(f, prompt, QStringLiteral("kept.pdf"), f.clock.now());
        RunPromptOptions options;
        options.extraInputs = {ExecutionServiceFixture::fileInput(QStringLiteral("/in/scan.png")),
                               clipboardInput(QStringLiteral("x"))};
        options.additionalContext = QStringLiteral("  for the archive \n");
        options.start.origin = RunOrigin::automated;
        options.start.triggerID = UuidText::generate();
        options.start.triggerName = QStringLiteral("Inbox");
        options.start.parentRunID = UuidText::generate();
        options.start.rootRunID = UuidText::generate();
        options.start.chainDepth = 3;

        // A spy counts only what is emitted after it is created, so all three must exist before
        // the call.
        QSignalSpy updates(f.service.get(), &ExecutionService::lastRunUpdateChanged);
        QSignalSpy active(f.service.get(), &ExecutionService::activeRunsChanged);
        QSignalSpy queue(f.service.get(), &ExecutionService::queueSnapshotChanged);
        const auto outcome = f.service->runPrompt(prompt, options);
        QVERIFY(outcome && !outcome->isReady());
        // The sound comes from a later turn, after runPrompt returned.
        QVERIFY(f.sounds.log.isEmpty());

        const std::optional<Run> run = f.stored(outcome->skippedRunID());
        QVERIFY(run);
        QCOMPARE(run->status, RunStatus::skipped);
        QCOMPARE(
            run->errorMessage,
            std::optional<QString>(QStringLiteral(
                "Automated run skipped because this prompt is set to choose an AI profile at runtime.")));
        QCOMPARE(run->promptID, std::optional<QUuid>(prompt.id));
        // Three newlines stand before the heading: the prompt's own trailing one and the two of
        // the separator. The context is trimmed, and the variable placeholder stays as written
        // because nothing is expanded for a skipped run.
        const QString expectedText = QStringLiteral(
            "Sort {{VAR:input-file-name}}.\n\n\nAdditional context for this run:\nfor the archive");
        QCOMPARE(run->promptSnapshot, expectedText);
        QCOMPARE(QJsonDocument::fromJson(*run->promptDataSnapshot).object().value(u"promptText").toString(),
                 expectedText);
        QCOMPARE(run->promptNameSnapshot, prompt.name);
        // No profile was chosen and no request was built, so the fields that describe them stay
        // empty or unset.
        QCOMPARE(run->model, QString());
        QCOMPARE(run->aiProfileSnapshot, std::nullopt);
        QCOMPARE(run->requestSnapshot, std::nullopt);
        QCOMPARE(run->variableValuesSnapshot, std::nullopt);
        // The two extra inputs and the stored attachment are recorded although nothing ran. The
        // summary uses file names, and the word "clipboard" for the input without a path.
        QCOMPARE(QJsonDocument::fromJson(*run->inputSnapshot).array().size(), 3);
        QCOMPARE(run->inputSummary, QStringLiteral("scan.png, clipboard, kept.pdf"));
        QCOMPARE(run->durationMs, std::nullopt);
        // A skipped run counts as completed and has an end time, but no duration.
        QVERIFY(run->completedAt && *run->completedAt >= run->startedAt);
        QCOMPARE(run->output, QString());
        QCOMPARE(run->outputFilePath, std::nullopt);
        QCOMPARE(run->triggerType, RunOrigin::automated);
        QCOMPARE(run->triggerID, options.start.triggerID);
        QCOMPARE(run->triggerNameSnapshot, std::optional<QString>(QStringLiteral("Inbox")));
        QCOMPARE(run->parentRunId, options.start.parentRunID);
        QCOMPARE(run->rootRunId, options.start.rootRunID);
        QCOMPARE(run->chainDepth, qint64(3));
        QCOMPARE(run->rawJsonResult, std::nullopt);
        QCOMPARE(run->totalTokens, std::nullopt);

        // The skip is announced once as a run update, while the list of active runs does not
        // change: the run goes straight to its final state.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(active.size(), 0);
        QVERIFY(!f.service->workflowCommandsByRunID().contains(run->id));
        ExecutionServiceFixture::settle();
        // Checked after settling, so that a queue change signalled in a later turn would be caught
        // as well.
        QCOMPARE(queue.size(), 0);
        QCOMPARE(f.sounds.played(), QStringList{QStringLiteral("errored")});

        // Without the error sound enabled, nothing plays.
        f.settings.set(&AppSettings::triggerErrorSoundEnabled, false);
        // Removes the sound of the first skip, so the log can show only what the second call
        // plays.
        f.sounds.log.clear();
        QVERIFY(f.service->runPrompt(prompt, options));
        ExecutionServiceFixture::settle();
        QVERIFY(f.sounds.log.isEmpty());
    }

    void additionalContext_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("expected");
        // The double space and the trailing newlines must come through unchanged, since only the
        // context is trimmed and never the prompt's text.
        const QString text = QStringLiteral("Keep  this \n\n");
        QTest::newRow("empty") << QString() << text;
        // The ideographic space U+3000 counts as whitespace too, so this context is blank and no
        // heading is added.
        QTest::newRow("blank") << QStringLiteral(" \n\t\u3000") << text;
        // The outer whitespace goes and the line break inside stays. The prompt's two newlines and
        // the separator's two give four before the heading.
        QTest::newRow("trimmed") << QStringLiteral("\n  line one\nline two  \n")
                                 << text + QStringLiteral(
                                               "\n\nAdditional context for this run:\nline one\nline two");
    }

    void additionalContext()
    {
        QFETCH(QString, context);
        QFETCH(QString, expected);
        ExecutionServiceFixture f;
        f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Keep  this \n\n"));
        RunPromptOptions options;
        options.additionalContext = context;
        const auto outcome = f.service->runPrompt(prompt, options);
        QVERIFY(outcome && outcome->isReady());
        QCOMPARE(outcome->request().prompt.promptText.toUtf8(), expected.toUtf8());
        // Putting the original text back and comparing whole prompts shows that the context
        // changes promptText and no other field.
        Prompt rest = outcome->request().prompt;
        rest.promptText = prompt.promptText;
        QCOMPARE(rest, prompt);
    }

    void resolveProfile_data()
    {
        QTest::addColumn<QString>("stored"); // profiles to store, "*" marks the default
        QTest::addColumn<QString>("own");    // the prompt's profile: a stored name, "deleted" or ""
        QTest::addColumn<bool>("runtime");
        QTest::addColumn<QString>("expected"); // a name, or "" for none
        // The prompt's own profile wins over the default.
        QTest::newRow("own profile") << QStringLiteral("Beta,Alpha*") << QStringLiteral("Beta") << false
                                     << QStringLiteral("Beta");
        // An id that matches no stored profile falls through to the default instead of giving
        // none.
        QTest::newRow("deleted own, default")
            << QStringLiteral("Beta,Alpha*") << QStringLiteral("deleted") << false << QStringLiteral("Alpha");
        // Beta is stored first, so getting Alpha shows that the fallback goes by name and not by
        // insertion.
        QTest::newRow("no default: first by name")
            << QStringLiteral("Beta,alpha two,Alpha") << QString() << false << QStringLiteral("Alpha");
        // Choosing at run time resolves to none, even with both an own profile and a default
        // available.
        QTest::newRow("chosen at run time")
            << QStringLiteral("Beta*") << QStringLiteral("Beta") << true << QString();
        QTest::newRow("no profiles") << QString() << QString() << false << QString();
    }

    void resolveProfile()
    {
        QFETCH(QString, stored);
        QFETCH(QString, own);
        QFETCH(bool, runtime);
        QFETCH(QString, expected);
        ExecutionServiceFixture f;
        QHash<QString, QUuid> ids;
        // "Beta,Alpha*" stores Beta as an ordinary profile and Alpha as the default, with the star
        // removed from the name. An empty string yields no parts, so nothing is stored.
        for (QString name : stored.split(u',', Qt::SkipEmptyParts)) {
            const bool isDefault = name.endsWith(u'*');
            name.remove(u'*');
            ids.insert(name, namedProfile(f, name, isDefault).id);
        }
        // This prompt is never saved; resolveProfile works from the object it is given.
        Prompt prompt;
        prompt.aiProfileMode = runtime ? AIProfileMode::chooseAtRuntime : AIProfileMode::fixed;
        if (own == u"deleted")
            prompt.defaultAIProfileID = UuidText::generate();
        else if (!own.isEmpty())
            prompt.defaultAIProfileID = ids.value(own);
        const std::optional<AIProfile> resolved = f.service->entry().resolveProfile(prompt);
        QCOMPARE(resolved ? resolved->name : QString(), expected);
    }

    // The question depends on the number of runs and not on the number of files: 120 files ask
    // when each gets its own run, and do not when they share one.
    void batches_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("perFile");
        QTest::addColumn<int>("answer"); // -1: no question expected, 0: decline, 1: continue
        QTest::newRow("99 files") << 99 << true << -1;
        QTest::newRow("120 files, declined") << 120 << true << 0;
        QTest::newRow("120 files, confirmed") << 120 << true << 1;
        QTest::newRow("120 files in one run") << 120 << false << -1;
    }

    void batches()
    {
        QFETCH(int, files);
        QFETCH(bool, perFile);
        QFETCH(int, answer);
        ExecutionServiceFixture f;
        // The runs stay queued behind the first: the test looks at what was recorded.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        // With one slot and an adapter that does not finish, no recorded run can complete while
        // the test looks at the records.
        f.adapter->hold();
        f.profile();
        const Prompt stored =
            f.prompt(QStringLiteral("One per file."), [perFile](Prompt &p) { p.runOncePerFile = perFile; });
        // The screen's copy is older than the stored prompt; the batch runs the stored one.
        Prompt screenCopy = stored;
        screenCopy.promptText = QStringLiteral("Old text.");
        // The flag is flipped as well as the text, so using the wrong copy would show in the
        // count: 1 run where 120 are expected, or the reverse.
        screenCopy.runOncePerFile = !perFile;
        RunPromptOptions options;
        for (int i = 0; i < files; ++i)
            options.files.append(QUrl::fromLocalFile(QStringLiteral("/in/file-%1.txt").arg(i)));
        options.text = QStringLiteral("shared");
        if (answer >= 0)
            f.prompter.batchAnswers.append(answer == 1);

        const auto all = f.service->runBatchAll(screenCopy, options);
        const qint64 runs = perFile ? files : 1;
        // The prompter is told how many runs would start, and is asked at most once.
        QCOMPARE(f.prompter.batchQuestions, answer >= 0 ? QList<qint64>{runs} : QList<qint64>{});
        if (answer == 0) {
            // Declining is reported as an error, and it comes before anything is recorded, so no
            // part of the batch remains.
            QVERIFY(!all);
            QCOMPARE(all.error().description(), QStringLiteral("Batch run cancelled."));
            QCOMPARE(storedRunCount(f), 0);
            return;
        }
        QVERIFY(all);
        QCOMPARE(all->size(), runs);
        QCOMPARE(storedRunCount(f), runs);
        // The ids come back in the order of the files, so index i belongs to file i. The shared
        // text goes into every run: with one run per file, the run at index 4 is summed up as
        // "shared, file-4.txt".
        for (qsizetype i = 0; i < all->size(); ++i) {
            const std::optional<Run> run = f.stored(all->at(i));
            QVERIFY(run);
            QCOMPARE(run->promptSnapshot, QStringLiteral("One per file."));
            QCOMPARE(run->aiProfileSnapshot.has_value(), true);
            QCOMPARE(run->inputSummary,
                     perFile ? QStringLiteral("shared, file-%1.txt").arg(i) : run->inputSummary);
        }
        // Even the first run is still queued when the call returns; starting it is left for later.
        QCOMPARE(f.service->runRecord(all->first())->status, RunStatus::queued);
    }

    // runBatch gives a single id where runBatchAll gives the whole list. Both files still get a
    // run, as the count of 2 shows.
    void runBatchGivesTheFirstRunOrTheSkippedOne()
    {
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        f.profile();
        const Prompt perFile = f.prompt(QStringLiteral("Each."), [](Prompt &p) { p.runOncePerFile = true; });
        RunPromptOptions options;
        options.files = {QUrl::fromLocalFile(QStringLiteral("/in/one.txt")),
                         QUrl::fromLocalFile(QStringLiteral("/in/two.txt"))};
        const auto first = f.service->runBatch(perFile, options);
        QVERIFY(first);
        QCOMPARE(f.stored(*first)->inputSummary, QStringLiteral("one.txt"));
        QCOMPARE(storedRunCount(f), 2);

        const Prompt runtime = f.prompt(QStringLiteral("Pick."),
                                        [](Prompt &p) { p.aiProfileMode = AIProfileMode::chooseAtRuntime; });
        options.start.origin = RunOrigin::automated;
        // A skip is a successful result here: the caller receives the id of the recorded run and
        // has to read its status to learn that it was skipped.
        const auto skipped = f.service->runBatch(runtime, options);
        QVERIFY(skipped);
        QCOMPARE(f.stored(*skipped)->status, RunStatus::skipped);
        const auto skippedAll = f.service->runBatchAll(runtime, options);
        QVERIFY(skippedAll);
        QCOMPARE(skippedAll->size(), 1);
        QCOMPARE(f.stored(skippedAll->first())->status, RunStatus::skipped);

        // runPrompt's refusals pass through unchanged.
        options.start.origin = RunOrigin::manual;
        // With a manual origin and choosing forbidden, the same prompt now gives an error instead
        // of a skipped run.
        options.allowsRuntimeChoice = false;
        const auto refused = f.service->runBatch(runtime, options);
        QVERIFY(!refused);
        QCOMPARE(refused.error().description(),
                 QStringLiteral("Choose an AI profile before running this prompt from the sidebar."));
    }

    void runRecordPrefersTheRunInFlight()
    {
        ExecutionServiceFixture f;
        f.adapter->hold();
        const QUuid id = f.start(f.prompt(QStringLiteral("Go.")), f.profile());
        // Waits until the adapter really holds the run, so that it is in flight before its stored
        // record is overwritten.
        QTRY_COMPARE(f.adapter->waiting(), 1);
        // The stored record is older than the one in memory only in tests; the in-memory copy wins.
        Run stale = *f.stored(id);
        stale.output = QStringLiteral("stored");
        QVERIFY(RunRepository(f.library.pool).saveRun(stale));
        QCOMPARE(f.service->runRecord(id)->output, QString());
        // An unknown id gives an empty result and not an error.
        QCOMPARE(f.service->runRecord(UuidText::generate()), std::nullopt);
        // Once the run is released and has ended, the lookup must report the final status and no
        // longer the one from the flight.
        f.adapter->release();
        QVERIFY(f.waitUntilEnded(id));
        QCOMPARE(f.service->runRecord(id)->status, RunStatus::succeeded);
    }
};

// Creates an application object without a GUI, which is enough because the prompter and the sounds
// are scripted by the fixture. The moc include after it is required since the Q_OBJECT class is
// defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_RunPrompt)
#include "tst_RunPrompt.moc"
