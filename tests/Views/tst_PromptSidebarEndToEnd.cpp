// The prompt sidebar's run flow through the real execution service on the seeded encrypted
// library, with a small fake claude tool as a real child process: a dropped text naming two files
// runs a once-per-file prompt twice and both runs are followed to their end; a prompt that chooses
// its profile at run time, with the picked profile gone, is refused without a question.
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"

#include "Models/RawEnum.h"

#include "ToolRunFixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using namespace std::chrono_literals;

const QString succeedingTool = QStringLiteral(
    "printf '%s\\n' "
    "'{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"done\"}'\n");

} // namespace

class tst_PromptSidebarEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRunFixture> f;
    std::unique_ptr<PromptSidebarViewModel> model;
    std::unique_ptr<PromptSidebarController> controller;
    QStringList states;

    void makeSidebar(const QUuid &promptID)
    {
        PromptSidebarViewModel::Sources sources;
        sources.library = f->library.pool();
        sources.apiKeys = f->apiKeys;
        sources.settings = &f->settings;
        sources.hub = &f->hub;
        model = std::make_unique<PromptSidebarViewModel>(sources);
        model->load();
        PromptSidebarController::Collaborators parts;
        parts.runs = &f->promptRuns;
        parts.appState = &f->appState;
        parts.pollInterval = 20ms;
        parts.clearDelay = 50ms;
        controller = std::make_unique<PromptSidebarController>(*model, parts);
        connect(
            model.get(), &PromptSidebarViewModel::runStateChanged, this, [this, promptID](const QUuid &id) {
                if (id != promptID)
                    return;
                const auto state = model->runState(id);
                states.append(state ? rawValue(state->status) + QLatin1Char(' ') + state->detail.value_or("-")
                                    : QStringLiteral("absent"));
            });
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<ToolRunFixture>();
        states.clear();
    }
    void cleanup()
    {
        controller.reset();
        model.reset();
        f.reset();
    }

    void aTextNamingTwoFilesRunsOncePerFile()
    {
        QTemporaryDir folder;
        const QString a = folder.filePath(QStringLiteral("a.md")),
                      b = folder.filePath(QStringLiteral("b.md"));
        for (const QString &path : {a, b}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("notes");
        }
        const Prompt prompt = f->loadPromptOnTool(succeedingTool, [](Prompt &p) { p.runOncePerFile = true; });
        makeSidebar(prompt.id);

        InputAsset text;
        text.id = QUuid::createUuid();
        text.type = InputAssetType::text;
        text.content = a + QLatin1Char('\n') + b;
        text.metadata = {{InputAsset::sourceKey(), QStringLiteral("dragged-text")}};
        controller->runDroppedInputs({prompt, {text}, {}, {}, std::nullopt});
        QCOMPARE(states.mid(0, 2), (QStringList{"running Queued", "running Running"}));
        QCOMPARE(controller->activeBatchRunIDsByPromptID().value(prompt.id).size(), 2);
        QVERIFY(f->prompter.variableQuestions.isEmpty() && f->prompter.profileQuestions.isEmpty());

        QTRY_VERIFY_WITH_TIMEOUT(!states.isEmpty() && states.last() == QLatin1String("absent"), 15000);
        QVERIFY2(states.contains(QStringLiteral("succeeded -")), qPrintable(states.join(", ")));
        QVERIFY(controller->activeBatchRunIDsByPromptID().isEmpty());

        // The sidebar learns of the end before the run's row is committed.
        f->execution.ledger().waitForWrites();
        const auto runs = f->library.runRepository().fetchRunsForPrompt(prompt.id, 10);
        QVERIFY(runs);
        QCOMPARE(runs->size(), 2);
        QStringList inputPaths;
        for (const Run &run : *runs) {
            QCOMPARE(run.status, RunStatus::succeeded);
            const auto inputs = InputAsset::listFromSnapshot(run.inputSnapshot.value_or(QByteArray()));
            QVERIFY(inputs);
            QCOMPARE(inputs->size(), 1);
            inputPaths.append(inputs->first().path.value_or(QString()));
        }
        inputPaths.sort();
        QCOMPARE(inputPaths, (QStringList{a, b}));
        const QUuid latest = model->latestRunIDs().value(prompt.id);
        QVERIFY(latest == runs->at(0).id || latest == runs->at(1).id);
    }

    void aPickedProfileThatIsGoneIsRefusedWithoutAQuestion()
    {
        const Prompt prompt = f->loadPromptOnTool(succeedingTool, [](Prompt &p) {
            p.aiProfileMode = AIProfileMode::chooseAtRuntime;
            p.defaultAIProfileID.reset();
        });
        makeSidebar(prompt.id);
        controller->runDroppedInputs({prompt, {}, QStringLiteral("some text"), {}, QUuid::createUuid()});
        QCOMPARE(states,
                 (QStringList{"running Queued",
                              "failed Choose an AI profile before running this prompt from the sidebar."}));
        QVERIFY(f->prompter.variableQuestions.isEmpty() && f->prompter.profileQuestions.isEmpty());
        // The sidebar learns of the end before the run's row is committed.
        f->execution.ledger().waitForWrites();
        const auto runs = f->library.runRepository().fetchRunsForPrompt(prompt.id, 10);
        QVERIFY(runs && runs->isEmpty());
        QTRY_COMPARE(states.last(), QStringLiteral("absent"));
    }
};

QTEST_MAIN(tst_PromptSidebarEndToEnd)
#include "tst_PromptSidebarEndToEnd.moc"
