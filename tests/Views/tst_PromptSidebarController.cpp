// The prompt sidebar's run flow over the seeded encrypted library and a run service the test
// scripts: the row's state through a flow, its failures and their clearing, newer flows, the
// mirror of active runs, Stop, opening the run history, and the drag state. The poll and the
// clearing delays are shortened.
#include "Views/PromptSidebar/PromptSidebarController.h"

#include "Models/RawEnum.h"
#include "Views/Runs/RunEndText.h"

#include "PromptSidebarFixture.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;
using Request = PromptSidebarController::RunRequest;

QString shown(const std::optional<SidebarRunState> &state)
{
    if (!state)
        return QStringLiteral("absent");
    return rawValue(state->status) + QLatin1Char(' ') + state->detail.value_or(QStringLiteral("-"));
}

InputAsset textInput(const QString &content)
{
    InputAsset input;
    input.id = QUuid::createUuid();
    input.type = InputAssetType::text;
    input.content = content;
    input.metadata = {{InputAsset::sourceKey(), QStringLiteral("dragged-text")}};
    return input;
}

InputAsset fileInput(const QString &path)
{
    InputAsset input;
    input.id = QUuid::createUuid();
    input.type = InputAssetType::file;
    input.path = path;
    return input;
}

} // namespace

class tst_PromptSidebarController : public QObject {
    Q_OBJECT

    ManualClock clock;
    std::unique_ptr<PromptSidebarFixture> f;
    std::unique_ptr<PromptSidebarViewModel> model;
    std::unique_ptr<PromptSidebarController> controller;
    Prompt prompt;
    QStringList states; // every change of the prompt's row state, shown

    void makeController(std::chrono::milliseconds clearDelay = 20ms)
    {
        controller = std::make_unique<PromptSidebarController>(*model, PromptSidebarController::Collaborators{
                                                                           .runs = f->runs,
                                                                           .appState = f->appState,
                                                                           .pollInterval = 1ms,
                                                                           .clearDelay = clearDelay,
                                                                           .clock = clock,
                                                                       });
    }
    QString state() const { return shown(model->runState(prompt.id)); }
    // Lets the event loop run until a timer started now with `delay` has fired: every timer of
    // the controller started before with that delay or less has fired by then.
    void letPass(std::chrono::milliseconds delay) { clock.advance(delay.count()); }
    // A queued run the next run call answers, one per call.
    QUuid answerOneRun() { return f->runs.prepareRuns(1).first(); }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<PromptSidebarFixture>();
        model = f->makeModel();
        model->load();
        prompt = f->library.researchPrompts.first();
        states.clear();
        connect(model.get(), &PromptSidebarViewModel::runStateChanged, this, [this](const QUuid &id) {
            if (id == prompt.id)
                states.append(state());
        });
        makeController();
    }
    void cleanup()
    {
        controller.reset();
        model.reset();
        f.reset();
    }

    // Queued, Running, then what the polls read, then cleared once the delay after the end is over.
    void aRunFromStartToClearing()
    {
        makeController(150ms);
        const QUuid run = answerOneRun();
        const InputAsset text = textInput(QStringLiteral("  some notes "));
        controller->runDroppedInputs({prompt, {text}, {}, {}, std::nullopt});
        QCOMPARE(states, (QStringList{"running Queued", "running Running"}));
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id), QSet<QUuid>{run});
        QCOMPARE(model->latestRunIDs().value(prompt.id), run);

        QCOMPARE(f->runs.calls.size(), 1);
        const RunPromptOptions &options = f->runs.calls.first().options;
        QCOMPARE(options.extraInputs, QList<InputAsset>{text});
        QCOMPARE(options.text, QString());
        QVERIFY(!options.allowsRuntimeChoice);
        QVERIFY(!options.presetProfile);
        QCOMPARE(options.start.origin, RunOrigin::manual);
        QCOMPARE(options.start.presetValues, PromptVariableResolver::Values());
        QVERIFY(f->appState.pendingOpenRequest() == std::nullopt);

        letPass(1ms);
        QCOMPARE(state(), QStringLiteral("queued -"));
        f->runs.runs[run].status = RunStatus::running;
        letPass(1ms);
        QCOMPARE(state(), QStringLiteral("running -"));
        f->runs.finish(run, RunStatus::failed, {}, QStringLiteral("The tool exited with status 1."));
        letPass(1ms);
        QCOMPARE(state(), QStringLiteral("failed The tool exited with status 1."));
        QVERIFY(controller->activeBatchRunIDsByPromptID().isEmpty());
        letPass(149ms);
        QCOMPARE(state(), QStringLiteral("failed The tool exited with status 1."));
        letPass(1ms);
        QCOMPARE(state(), QStringLiteral("absent"));
        QCOMPARE(states, (QStringList{"running Queued", "running Running", "queued -", "running -",
                                      "failed The tool exited with status 1.", "absent"}));
    }

    // A flow that starts nothing ends failed at once and is cleared after the delay.
    void flowsThatStartNothing_data()
    {
        QTest::addColumn<QString>("answer"); // declined, empty or a refusal's text
        QTest::addColumn<QString>("failed");
        QTest::newRow("100 runs declined") << "declined"
                                           << "failed Batch run cancelled.";
        QTest::newRow("nothing queued") << "empty"
                                        << "failed No prompt runs were queued.";
        QTest::newRow("refused") << "This prompt requires input before it can run."
                                 << "failed This prompt requires input before it can run.";
    }
    void flowsThatStartNothing()
    {
        QFETCH(QString, answer);
        QFETCH(QString, failed);
        QList<InputAsset> inputs;
        if (answer == QLatin1String("declined")) {
            prompt.runOncePerFile = true;
            QVERIFY(f->library.promptRepository().updatePrompt(prompt));
            for (int i = 0; i < 100; ++i)
                inputs.append(fileInput(QStringLiteral("/nowhere/file-%1.txt").arg(i)));
            f->runs.confirmAnswer = false;
        } else if (answer == QLatin1String("empty")) {
            f->runs.answer = QList<QUuid>{};
        } else {
            f->runs.answer = unexpected(RunError::other(answer));
        }
        controller->runDroppedInputs({prompt, inputs, {}, {}, std::nullopt});
        QCOMPARE(states, (QStringList{"running Queued", failed}));
        QCOMPARE(f->runs.calls.size(), answer == QLatin1String("declined") ? 0 : 1);
        if (answer == QLatin1String("declined"))
            QCOMPARE(f->runs.confirmations, QList<qint64>{100});
        QVERIFY(controller->activeBatchRunIDsByPromptID().isEmpty());
        QVERIFY(!model->latestRunIDs().contains(prompt.id));
        letPass(20ms);
        QCOMPARE(state(), QStringLiteral("absent"));
    }

    // A prompt an open editor shows runs only once the editor has stored the text on screen (the
    // service reads the stored prompt); a store that fails ends the flow failed with its reason.
    void aRunWaitsForTheEditorShowingThePrompt_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("stored") << QString();
        QTest::newRow("failed") << QStringLiteral("disk is full");
    }
    void aRunWaitsForTheEditorShowingThePrompt()
    {
        QFETCH(QString, failure);
        QObject editor;
        QList<PromptRunService::StoreOutcome> waiting;
        f->runs.addEditStore(&editor,
                             [&](const QUuid &promptID, const PromptRunService::StoreOutcome &stored) {
                                 if (promptID != prompt.id)
                                     return false;
                                 waiting.append(stored);
                                 return true;
                             });
        const QUuid run = answerOneRun();

        controller->runDroppedInputs({prompt, {textInput(QStringLiteral("notes"))}, {}, {}, std::nullopt});
        QCOMPARE(states, QStringList{"running Queued"});
        QCOMPARE(waiting.size(), 1);
        QVERIFY(f->runs.calls.isEmpty());

        waiting.takeFirst()(failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        if (failure.isEmpty()) {
            QCOMPARE(f->runs.calls.size(), 1);
            QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id), QSet<QUuid>{run});
        } else {
            QVERIFY(f->runs.calls.isEmpty());
            QCOMPARE(states, (QStringList{"running Queued", "failed " + failure}));
        }
    }

    // The clearing after a failed flow leaves the state of a newer flow that is still running.
    void clearingSparesANewerFlow()
    {
        f->runs.answer = unexpected(RunError::other(QStringLiteral("Refused.")));
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        QCOMPARE(state(), QStringLiteral("failed Refused."));
        const QUuid run = answerOneRun();
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        letPass(60ms);
        QCOMPARE(state(), QStringLiteral("queued -"));
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id), QSet<QUuid>{run});
    }

    // A second flow replaces the followed set; the first flow's runs still write while they poll,
    // and the row is cleared only after the newer set has ended.
    void aNewerFlowReplacesTheFollowedSet()
    {
        const QUuid first = answerOneRun();
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        const QUuid second = answerOneRun();
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id), QSet<QUuid>{second});

        f->runs.finish(first, RunStatus::succeeded, QStringLiteral("done"));
        letPass(1ms);
        QCOMPARE(model->latestRunIDs().value(prompt.id), first);
        QVERIFY(states.contains(QStringLiteral("succeeded -")));
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id), QSet<QUuid>{second});
        QCOMPARE(state(), QStringLiteral("queued -")); // the second run's poll, after the first's
        letPass(60ms);
        QCOMPARE(state(), QStringLiteral("queued -"));

        f->runs.finish(second, RunStatus::cancelled, {}, QStringLiteral("Run stopped by user."));
        letPass(1ms);
        QCOMPARE(state(), QStringLiteral("cancelled Run stopped by user."));
        QCOMPARE(model->latestRunIDs().value(prompt.id), second);
        QVERIFY(controller->activeBatchRunIDsByPromptID().isEmpty());
        letPass(20ms);
        QCOMPARE(state(), QStringLiteral("absent"));
    }

    // Each input list is one call, and only the first run of each call is followed. A list that
    // fails after others ends the flow failed; the earlier runs stay queued and unfollowed.
    void oneCallPerInputList()
    {
        QTemporaryDir folder;
        const QString a = folder.filePath(QStringLiteral("a.md")),
                      b = folder.filePath(QStringLiteral("b.md"));
        for (const QString &path : {a, b}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        prompt.runOncePerFile = true;
        QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        Prompt shownCopy = prompt;
        shownCopy.runOncePerFile = false; // the row's copy is older than the library's
        QList<QUuid> followed;
        f->runs.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            const QList<QUuid> ids = f->runs.prepareRuns(2);
            followed.append(ids.first());
            return ids;
        };
        controller->runDroppedInputs(
            {shownCopy, {textInput(a + "\n" + b)}, QStringLiteral("typed"), {}, std::nullopt});
        QCOMPARE(f->runs.calls.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const RunPromptOptions &options = f->runs.calls.at(i).options;
            QVERIFY(f->runs.calls.at(i).prompt.runOncePerFile);
            QCOMPARE(options.extraInputs.size(), 1);
            QCOMPARE(options.extraInputs.first().path, std::optional<QString>(i == 0 ? a : b));
            QCOMPARE(options.extraInputs.first().metadata.value(InputAsset::sourceKey()),
                     QStringLiteral("dragged-text"));
            QCOMPARE(options.text, QStringLiteral("typed"));
        }
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id),
                 QSet<QUuid>(followed.cbegin(), followed.cend()));
        QCOMPARE(model->latestRunIDs().value(prompt.id), followed.first());

        // Now the second list is refused.
        controller.reset();
        makeController();
        f->runs.calls.clear();
        f->runs.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            if (f->runs.calls.size() == 2)
                return unexpected(RunError::other(QStringLiteral("Second refused.")));
            return f->runs.prepareRuns(1);
        };
        controller->runDroppedInputs({prompt, {fileInput(a), fileInput(b)}, {}, {}, std::nullopt});
        QCOMPARE(f->runs.calls.size(), 2);
        QCOMPARE(state(), QStringLiteral("failed Second refused."));
        const int lookups = f->runs.lookups;
        letPass(20ms);
        QCOMPARE(f->runs.lookups, lookups);
    }

    // The row's pick counts only for a prompt that chooses its profile at run time, and only when
    // the picked profile is loaded.
    void theProfileOverride_data()
    {
        QTest::addColumn<bool>("atRuntime");
        QTest::addColumn<int>("picked"); // 0 none, 1 a loaded profile, 2 a deleted one
        QTest::addColumn<bool>("overridden");
        QTest::newRow("fixed ignores the pick") << false << 1 << false;
        QTest::newRow("at run time, loaded") << true << 1 << true;
        QTest::newRow("at run time, deleted") << true << 2 << false;
        QTest::newRow("at run time, none picked") << true << 0 << false;
    }
    void theProfileOverride()
    {
        QFETCH(bool, atRuntime);
        QFETCH(int, picked);
        QFETCH(bool, overridden);
        const AIProfile profile = f->addProfile(QStringLiteral("Picked"));
        const AIProfile deleted = f->addProfile(QStringLiteral("Deleted"));
        model->load();
        QVERIFY(f->profileRepository.deleteProfile(deleted.id));
        if (atRuntime) {
            prompt.aiProfileMode = AIProfileMode::chooseAtRuntime;
            QVERIFY(f->library.promptRepository().updatePrompt(prompt));
        }
        answerOneRun();
        const std::optional<QUuid> pick =
            picked == 0 ? std::nullopt : std::optional<QUuid>(picked == 1 ? profile.id : deleted.id);
        // The model still lists the deleted profile until its next load: the pick is looked up there.
        if (picked == 2)
            model->load();
        controller->runDroppedInputs(
            {prompt, {}, {}, {{QStringLiteral("topic"), QStringLiteral("bees")}}, pick});
        const RunPromptOptions &options = f->runs.calls.first().options;
        QCOMPARE(options.presetProfile.has_value(), overridden);
        if (overridden)
            QCOMPARE(options.presetProfile->id, profile.id);
        QCOMPARE(options.start.presetValues,
                 PromptVariableResolver::Values({{QStringLiteral("topic"), QStringLiteral("bees")}}));
    }

    // The request decides, whatever the stored setting says.
    void openingTheRunHistoryRightAway_data()
    {
        QTest::addColumn<bool>("requested");
        QTest::addColumn<bool>("setting");
        QTest::newRow("asked, setting on") << true << true;
        QTest::newRow("asked, setting off") << true << false;
        QTest::newRow("not asked, setting on") << false << true;
    }
    void openingTheRunHistoryRightAway()
    {
        QFETCH(bool, requested);
        QFETCH(bool, setting);
        f->runs.openHistory = setting;
        const QUuid run = answerOneRun();
        Request ask{prompt, {}, {}, {}, std::nullopt};
        ask.opensRunHistory = requested;
        controller->runDroppedInputs(ask);
        const auto request = f->appState.pendingOpenRequest();
        QCOMPARE(request.has_value(), requested);
        if (!requested)
            return;
        QCOMPARE(request->target, AppState::OpenRequest::Target::run);
        QCOMPARE(request->id, run);
        QCOMPARE(f->runs.lookups, 0); // before the first poll
    }

    // Runs of every origin show on their prompt's row, the sidebar's own or not; runs without a
    // prompt are skipped. A run from elsewhere that ended shows its end, then goes like the
    // sidebar's own.
    void activeRunsOfEveryOriginMirrorIntoTheRows()
    {
        const Prompt other = f->library.researchPrompts.at(1);
        model->setRunState(prompt.id, {RunStatus::running, QStringLiteral("Running")});
        const QList<QUuid> ids = f->runs.prepareRuns(3, RunStatus::running);
        f->runs.runs[ids[0]].promptID = prompt.id;
        f->runs.runs[ids[0]].errorMessage = QStringLiteral("slow");
        f->runs.runs[ids[1]].promptID = other.id;
        f->runs.notifyRunUpdate();
        QCOMPARE(state(), QStringLiteral("running slow"));
        QCOMPARE(model->latestRunIDs().value(prompt.id), ids[0]);
        QCOMPARE(model->runState(other.id)->status, RunStatus::running);
        QCOMPARE(model->latestRunIDs().value(other.id), ids[1]);
        QCOMPARE(model->runStates().size(), 2);
        QCOMPARE(model->latestRunIDs().size(), 2);

        f->runs.runs[ids[1]].status = RunStatus::failed;
        f->runs.notifyRunUpdate();
        QCOMPARE(model->runState(other.id)->status, RunStatus::failed);
        QCOMPARE(model->latestRunIDs().value(other.id), ids[1]);
        letPass(20ms);
        QVERIFY(!model->runState(other.id));
        QCOMPARE(model->latestRunIDs().value(other.id), ids[1]);
    }

    void stopOnlyStopsARunInProgress()
    {
        const QUuid run = answerOneRun();
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        controller->stopRun(run);
        QCOMPARE(f->runs.cancelled, QList<QUuid>{run});
        letPass(1ms);
        QVERIFY(states.contains(QStringLiteral("cancelled ") + ExecutionService::stoppedByUserMessage()));
        controller->stopRun(run);
        controller->stopRun(QUuid::createUuid());
        QCOMPARE(f->runs.cancelled, QList<QUuid>{run});
    }

    // A followed run that can no longer be read ends the row's flow as failed.
    void aRunThatVanishedEnds()
    {
        const QUuid run = answerOneRun();
        f->runs.runs.remove(run);
        controller->runDroppedInputs({prompt, {}, {}, {}, std::nullopt});
        letPass(1ms);
        letPass(20ms);
        QCOMPARE(states, (QStringList{"running Queued", "running Running",
                                      "failed " + RunEndText::notFoundMessage(), "absent"}));
        QVERIFY(controller->activeBatchRunIDsByPromptID().isEmpty());
    }

    void dragState()
    {
        QSignalSpy changed(controller.get(), &PromptSidebarController::dragStateChanged);
        QVERIFY(!controller->isSidebarDragActive());
        controller->setPromptTargeted(prompt.id, true);
        controller->setPromptTargeted(prompt.id, true);
        QVERIFY(controller->isSidebarDragActive());
        controller->setSidebarDropTargeted(true);
        controller->setPromptTargeted(prompt.id, false);
        QVERIFY(controller->isSidebarDragActive());
        controller->setSidebarDropTargeted(false);
        QVERIFY(!controller->isSidebarDragActive());
        QCOMPARE(changed.size(), 4);
    }
};

QTEST_MAIN(tst_PromptSidebarController)
#include "tst_PromptSidebarController.moc"
