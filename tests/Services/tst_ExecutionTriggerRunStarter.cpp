/*
 * Checks how folder-trigger events become stored runs when ExecutionTriggerRunStarter hands them
 * to a real execution service. A test sets up prompts in the fixture, passes inputs or plain text
 * to startTriggeredRuns, then reads the stored runs back and compares their count, status and
 * trigger fields. The fixture's prompter records the questions put to the user and replays
 * prepared answers, so answers have to be queued before the start that needs them. A RunStartReads
 * object belongs to one firing and is passed to the starts made in it.
 */
#include "ExecutionServiceFixture.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Storage/RunRepository.h"
#include "Storage/SnippetRepository.h"

#include <QSignalSpy>

namespace {

// The limit of 100000 is far above the 102 runs of the largest test, so counts are not cut off. A
// failed read gives an empty list, which shows up as a wrong count wherever runs are expected.
QList<Run> storedRuns(ExecutionServiceFixture &f)
{
    auto runs = f.committedRuns().fetchRecentRuns(100000);
    return runs ? *runs : QList<Run>();
}

// Adds the event's text to the input's metadata under triggeredByKey, so that the input looks like
// one that came from a folder event.
InputAsset eventInput(const QString &path)
{
    InputAsset input = ExecutionServiceFixture::fileInput(path);
    input.metadata.insert(InputAsset::triggeredByKey(), QStringLiteral("file created"));
    return input;
}

} // namespace

// Every test builds its own fixture, so run counts start from zero and do not depend on test
// order.
class tst_ExecutionTriggerRunStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOneAutomatedRunPerEvent()
    {
        ExecutionServiceFixture f;
        const AIProfile profile = f.profile();
        // The placeholder shows that the stored snapshot is the filled-in text: "/inbox/scan.pdf"
        // has to give "File scan.pdf.".
        const Prompt prompt = f.prompt(QStringLiteral("File {{VAR:input-file-name}}."));
        ExecutionTriggerRunStarter starter(*f.service);
        const QUuid trigger = UuidText::generate();

        RunStartReads reads;
        starter.startTriggeredRuns(prompt, QString(), {eventInput(QStringLiteral("/inbox/scan.pdf"))},
                                   trigger, QStringLiteral("Inbox"), reads);
        // A deleted file comes as text; this prompt does not ask for an input file.
        const Prompt note = f.prompt(QStringLiteral("Note the change."));
        starter.startTriggeredRuns(note, QStringLiteral("File deleted: /inbox/old.pdf"), {}, trigger,
                                   QStringLiteral("Inbox"), reads);
        QList<Run> runs = storedRuns(f);
        QCOMPARE(runs.size(), 2);
        // Sorting makes the indexes below independent of the order the repository returns: "File
        // deleted..." comes before "scan.pdf" because uppercase F sorts before lowercase s.
        std::sort(runs.begin(), runs.end(),
                  [](const Run &a, const Run &b) { return a.inputSummary < b.inputSummary; });
        for (const Run &run : runs) {
            QCOMPARE(run.status, RunStatus::queued);
            QCOMPARE(run.triggerType, RunOrigin::automated);
            QCOMPARE(run.triggerID, std::optional<QUuid>(trigger));
            QCOMPARE(run.triggerNameSnapshot, std::optional<QString>(QStringLiteral("Inbox")));
            // A triggered run starts a chain of its own: it has no parent and its depth is 0.
            QCOMPARE(run.parentRunId, std::nullopt);
            QCOMPARE(run.chainDepth, qint64(0));
            QCOMPARE(run.model, profile.model);
        }
        QCOMPARE(runs[0].inputSummary, QStringLiteral("File deleted: /inbox/old.pdf"));
        QCOMPARE(runs[1].inputSummary, QStringLiteral("scan.pdf"));
        QCOMPARE(runs[1].promptSnapshot, QStringLiteral("File scan.pdf."));
        QVERIFY(f.prompter.profileQuestions.isEmpty());
        QVERIFY(f.prompter.batchQuestions.isEmpty());
        // Waiting comes last because the loop above expects the runs to be still queued.
        for (const Run &run : runs)
            QVERIFY(f.waitUntilEnded(run.id));
    }

    void refusalsLeaveThePromptOut()
    {
        ExecutionServiceFixture f;
        f.profile();
        ExecutionTriggerRunStarter starter(*f.service);
        const QUuid trigger = UuidText::generate();

        // Chooses its profile at run time: recorded as skipped, nobody asked.
        const Prompt runtime = f.prompt(QStringLiteral("Pick."),
                                        [](Prompt &p) { p.aiProfileMode = AIProfileMode::chooseAtRuntime; });
        RunStartReads reads;
        starter.startTriggeredRuns(runtime, QString(), {eventInput(QStringLiteral("/inbox/a.txt"))}, trigger,
                                   QStringLiteral("Inbox"), reads);
        QList<Run> runs = storedRuns(f);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().status, RunStatus::skipped);
        QCOMPARE(runs.first().triggerID, std::optional<QUuid>(trigger));
        QVERIFY(f.prompter.profileQuestions.isEmpty());

        // Requires input and gets none: nothing is recorded.
        const Prompt needy = f.prompt(QStringLiteral("Needs."), [](Prompt &p) { p.requiresInput = true; });
        // Text of two spaces counts as no input. The stored count stays at 1, which is the skipped
        // run from the first half.
        starter.startTriggeredRuns(needy, QStringLiteral("  "), {}, trigger, QStringLiteral("Inbox"), reads);
        QCOMPARE(storedRuns(f).size(), 1);
        ExecutionServiceFixture::settle();
        QVERIFY(f.service->activeRuns().isEmpty());
    }

    void largeBatchesAreConfirmed_data()
    {
        // The rows sit on both sides of the threshold: 99 files start unasked, 100 files need an
        // answer. Cancelling drops the whole batch, so it stores 0 runs and not the first 99.
        QTest::addColumn<int>("inputs");
        QTest::addColumn<int>("answer"); // -1: not asked
        QTest::addColumn<int>("runs");
        QTest::newRow("99 files") << 99 << -1 << 99;
        QTest::newRow("100 files, cancelled") << 100 << 0 << 0;
        QTest::newRow("100 files, continued") << 100 << 1 << 100;
    }

    void largeBatchesAreConfirmed()
    {
        QFETCH(int, inputs);
        QFETCH(int, answer);
        QFETCH(int, runs);
        ExecutionServiceFixture f;
        // One run at a time and a held adapter keep the batch from being worked through while the
        // test counts it.
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        f.profile();
        // With runOncePerFile each input becomes a run of its own, so the expected run count
        // equals the input count.
        const Prompt prompt = f.prompt(QStringLiteral("Each."), [](Prompt &p) { p.runOncePerFile = true; });
        QList<InputAsset> files;
        for (int i = 0; i < inputs; ++i)
            files.append(eventInput(QStringLiteral("/inbox/%1.txt").arg(i)));
        // An answer is queued only for rows that expect a question: 0 becomes false (cancel), 1
        // becomes true (continue).
        if (answer >= 0)
            f.prompter.batchAnswers.append(answer == 1);
        ExecutionTriggerRunStarter starter(*f.service);
        // The watcher reads its prompts again after a question, whatever the answer.
        RunStartReads reads;
        const TriggerRunStarter::Question question = starter.startTriggeredRuns(
            prompt, QString(), files, UuidText::generate(), QStringLiteral("Inbox"), reads);
        QCOMPARE(question == TriggerRunStarter::Question::asked, answer >= 0);
        // The prompter must have been asked exactly once, with the number of files, so the list is
        // {100} or empty.
        QCOMPARE(f.prompter.batchQuestions, answer >= 0 ? QList<qint64>{inputs} : QList<qint64>{});
        const QList<Run> stored = storedRuns(f);
        QCOMPARE(stored.size(), runs);
        for (const Run &run : stored)
            QCOMPARE(run.triggerType, RunOrigin::automated);
    }

    // The starts of one firing share what they read, each prompt keeping its own project, and a
    // question's nested event loop may change the library: the runs after it see it as it is then.
    void startsShareTheirReadsUntilAQuestion()
    {
        ExecutionServiceFixture f;
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        f.profile();
        const SnippetRepository snippets(f.library.pool);
        Snippet sign = Snippet::withIdentifier(UuidText::generate(), QStringLiteral("sign"), QString(),
                                               QStringLiteral("Old"), f.clock.now(), f.clock.now(), false);
        QVERIFY(snippets.saveSnippet(sign).hasValue());
        Project other;
        other.id = UuidText::generate();
        other.name = QStringLiteral("Archive");
        other.createdAt = other.updatedAt = f.clock.now();
        QVERIFY(ProjectRepository(f.library.pool).saveProject(other));
        // The snippet's text tells whether a run saw the library before or after the change, and
        // the project name tells whether a prompt kept its own project.
        const QString text = QStringLiteral("{{SNIPPET:sign}} {{VAR:project-name}}");
        const Prompt first = f.prompt(text);
        const Prompt archived = f.prompt(text, [&](Prompt &p) { p.projectID = other.id; });
        const Prompt each = f.prompt(text, [](Prompt &p) { p.runOncePerFile = true; });
        QList<InputAsset> files;
        // 100 files are just enough to make the third start ask its question.
        for (int i = 0; i < 100; ++i)
            files.append(eventInput(QStringLiteral("/inbox/%1.txt").arg(i)));
        f.prompter.batchAnswers.append(true);
        // Runs while the question is open and changes the stored snippet from "Old" to "New". It
        // captures by reference, so the snippet and its repository must outlive the starts.
        f.prompter.duringBatchQuestion = [&] {
            sign.content = QStringLiteral("New");
            QVERIFY(snippets.updateSnippet(sign).hasValue());
        };
        ExecutionTriggerRunStarter starter(*f.service);
        const QUuid trigger = UuidText::generate();
        // The same object goes to all three starts; a separate one for each would leave the
        // sharing untested.
        RunStartReads reads;

        starter.startTriggeredRuns(first, QString(), {eventInput(QStringLiteral("/inbox/a.txt"))}, trigger,
                                   QStringLiteral("Inbox"), reads);
        starter.startTriggeredRuns(archived, QString(), {eventInput(QStringLiteral("/inbox/b.txt"))}, trigger,
                                   QStringLiteral("Inbox"), reads);
        starter.startTriggeredRuns(each, QString(), files, trigger, QStringLiteral("Inbox"), reads);

        // Counts runs by their final text. If the batch kept using what was read before the
        // question, "Old" with the fixture's project name would be counted 101 times and "New"
        // would be missing.
        QHash<QString, int> sent;
        const QList<Run> stored = storedRuns(f);
        for (const Run &run : stored)
            ++sent[run.promptSnapshot];
        const QString inbox = f.project.name;
        QCOMPARE(sent, (QHash<QString, int>{{QStringLiteral("Old ") + inbox, 1},
                                            {QStringLiteral("Old Archive"), 1},
                                            {QStringLiteral("New ") + inbox, 100}}));
    }
};

// The guiless main creates a QCoreApplication, which gives the tests an event loop without a
// display. The moc include is needed because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(tst_ExecutionTriggerRunStarter)
#include "tst_ExecutionTriggerRunStarter.moc"
