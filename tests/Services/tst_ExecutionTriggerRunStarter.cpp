#include "ExecutionServiceFixture.h"
#include "Services/Execution/ExecutionTriggerRunStarter.h"
#include "Storage/RunRepository.h"

#include <QSignalSpy>

namespace {

QList<Run> storedRuns(ExecutionServiceFixture &f)
{
    auto runs = f.committedRuns().fetchRecentRuns(100000);
    return runs ? *runs : QList<Run>();
}

InputAsset eventInput(const QString &path)
{
    InputAsset input = ExecutionServiceFixture::fileInput(path);
    input.metadata.insert(InputAsset::triggeredByKey(), QStringLiteral("file created"));
    return input;
}

} // namespace

class tst_ExecutionTriggerRunStarter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void startsOneAutomatedRunPerEvent()
    {
        ExecutionServiceFixture f;
        const AIProfile profile = f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("File {{VAR:input-file-name}}."));
        ExecutionTriggerRunStarter starter(*f.service);
        const QUuid trigger = UuidText::generate();

        starter.startTriggeredRuns(prompt, QString(), {eventInput(QStringLiteral("/inbox/scan.pdf"))},
                                   trigger, QStringLiteral("Inbox"));
        // A deleted file comes as text; this prompt does not ask for an input file.
        const Prompt note = f.prompt(QStringLiteral("Note the change."));
        starter.startTriggeredRuns(note, QStringLiteral("File deleted: /inbox/old.pdf"), {}, trigger,
                                   QStringLiteral("Inbox"));
        QList<Run> runs = storedRuns(f);
        QCOMPARE(runs.size(), 2);
        std::sort(runs.begin(), runs.end(),
                  [](const Run &a, const Run &b) { return a.inputSummary < b.inputSummary; });
        for (const Run &run : runs) {
            QCOMPARE(run.status, RunStatus::queued);
            QCOMPARE(run.triggerType, RunOrigin::automated);
            QCOMPARE(run.triggerID, std::optional<QUuid>(trigger));
            QCOMPARE(run.triggerNameSnapshot, std::optional<QString>(QStringLiteral("Inbox")));
            QCOMPARE(run.parentRunId, std::nullopt);
            QCOMPARE(run.chainDepth, qint64(0));
            QCOMPARE(run.model, profile.model);
        }
        QCOMPARE(runs[0].inputSummary, QStringLiteral("File deleted: /inbox/old.pdf"));
        QCOMPARE(runs[1].inputSummary, QStringLiteral("scan.pdf"));
        QCOMPARE(runs[1].promptSnapshot, QStringLiteral("File scan.pdf."));
        QVERIFY(f.prompter.profileQuestions.isEmpty());
        QVERIFY(f.prompter.batchQuestions.isEmpty());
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
        starter.startTriggeredRuns(runtime, QString(), {eventInput(QStringLiteral("/inbox/a.txt"))}, trigger,
                                   QStringLiteral("Inbox"));
        QList<Run> runs = storedRuns(f);
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs.first().status, RunStatus::skipped);
        QCOMPARE(runs.first().triggerID, std::optional<QUuid>(trigger));
        QVERIFY(f.prompter.profileQuestions.isEmpty());

        // Requires input and gets none: nothing is recorded.
        const Prompt needy = f.prompt(QStringLiteral("Needs."), [](Prompt &p) { p.requiresInput = true; });
        starter.startTriggeredRuns(needy, QStringLiteral("  "), {}, trigger, QStringLiteral("Inbox"));
        QCOMPARE(storedRuns(f).size(), 1);
        ExecutionServiceFixture::settle();
        QVERIFY(f.service->activeRuns().isEmpty());
    }

    void largeBatchesAreConfirmed_data()
    {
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
        f.settings.set(&AppSettings::globalConcurrency, 1);
        f.adapter->hold();
        f.profile();
        const Prompt prompt = f.prompt(QStringLiteral("Each."), [](Prompt &p) { p.runOncePerFile = true; });
        QList<InputAsset> files;
        for (int i = 0; i < inputs; ++i)
            files.append(eventInput(QStringLiteral("/inbox/%1.txt").arg(i)));
        if (answer >= 0)
            f.prompter.batchAnswers.append(answer == 1);
        ExecutionTriggerRunStarter starter(*f.service);
        // The watcher reads its prompts again after a question, whatever the answer.
        const TriggerRunStarter::Question question = starter.startTriggeredRuns(
            prompt, QString(), files, UuidText::generate(), QStringLiteral("Inbox"));
        QCOMPARE(question == TriggerRunStarter::Question::asked, answer >= 0);
        QCOMPARE(f.prompter.batchQuestions, answer >= 0 ? QList<qint64>{inputs} : QList<qint64>{});
        const QList<Run> stored = storedRuns(f);
        QCOMPARE(stored.size(), runs);
        for (const Run &run : stored)
            QCOMPARE(run.triggerType, RunOrigin::automated);
    }
};

QTEST_GUILESS_MAIN(tst_ExecutionTriggerRunStarter)
#include "tst_ExecutionTriggerRunStarter.moc"
