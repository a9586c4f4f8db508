// The prompt sidebar's run flow through the real execution service on the seeded encrypted
// library, with a small fake claude tool as a real child process: a dropped text naming two files
// runs a once-per-file prompt twice and both runs are followed to their end; a prompt that chooses
// its profile at run time, with the picked profile gone, is refused without a question. Through
// the sidebar's view: a file dropped on a row and a pasted text naming two files run, and the
// row's badge follows the run to its end and goes; a run started elsewhere shows on its row too.
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarRow.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/PromptSidebar/PromptSidebarView.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include "Models/RawEnum.h"

#include "support/FakeFileSelectionPanel.h"
#include "support/ManualClock.h"
#include "support/RecordingAnnouncer.h"

#include "ToolRunFixture.h"

#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

using namespace std::chrono_literals;

const QString succeedingTool = QStringLiteral(
    "printf '%s\\n' "
    "'{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,\"result\":\"done\"}'\n");

class FixedClipboard final : public ClipboardReader {
public:
    const QMimeData *contents() const override { return &data; }
    QMimeData data;
};

// Two small files in a folder of their own.
struct TwoFiles {
    TwoFiles()
    {
        for (const QString &path : {a, b}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("notes") != 5)
                qFatal("the input file was not written");
        }
    }
    QTemporaryDir folder;
    QString a = folder.filePath(QStringLiteral("a.md"));
    QString b = folder.filePath(QStringLiteral("b.md"));
};

} // namespace

class tst_PromptSidebarEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRunFixture> f;
    std::unique_ptr<PromptSidebarViewModel> model;
    std::unique_ptr<PromptSidebarController> controller;
    QStringList states;

    void makeSidebar(const QUuid &promptID)
    {
        model = std::make_unique<PromptSidebarViewModel>(PromptSidebarViewModel::Sources{
            .library = f->library.pool(),
            .apiKeys = f->apiKeys,
            .settings = f->settings,
            .hub = f->hub,
            .readPool = f->pool,
        });
        model->load();
        controller = std::make_unique<PromptSidebarController>(*model, PromptSidebarController::Collaborators{
                                                                           .runs = f->promptRuns,
                                                                           .appState = f->appState,
                                                                           .pollInterval = 20ms,
                                                                           .clearDelay = 50ms,
                                                                           .clock = MonotonicClock::system(),
                                                                       });
        connect(
            model.get(), &PromptSidebarViewModel::runStateChanged, this, [this, promptID](const QUuid &id) {
                if (id != promptID)
                    return;
                const auto state = model->runState(id);
                states.append(state ? rawValue(state->status) + QLatin1Char(' ') + state->detail.value_or("-")
                                    : QStringLiteral("absent"));
            });
    }

    // The real sidebar view over the real execution service, with short polls and `clearDelay`.
    struct SidebarScreen {
        SidebarScreen(ToolRunFixture &f, std::chrono::milliseconds clearDelay,
                      const MonotonicClock &clock = MonotonicClock::system())
        {
            auto model = std::make_unique<PromptSidebarViewModel>(PromptSidebarViewModel::Sources{
                .library = f.library.pool(),
                .apiKeys = f.apiKeys,
                .settings = f.settings,
                .hub = f.hub,
                .readPool = f.pool,
            });
            auto controller =
                std::make_unique<PromptSidebarController>(*model, PromptSidebarController::Collaborators{
                                                                      .runs = f.promptRuns,
                                                                      .appState = f.appState,
                                                                      .pollInterval = 20ms,
                                                                      .clearDelay = clearDelay,
                                                                      .clock = clock,
                                                                  });
            motion.setReduceMotion(true);
            const PromptSidebarView::Collaborators c{
                .viewModel = *model,
                .controller = *controller,
                .appState = f.appState,
                .runs = f.promptRuns,
                .announcer = announcer,
                .clipboard = clipboard,
                .fileSelection = files,
                .motion = motion,
                .theme = theme,
                .clock = MonotonicClock::system(),
            };
            view.reset(PromptSidebarView::makeOwning(std::move(model), std::move(controller), c));
            view->resize(332, 700);
            view->show();
        }
        RecordingAnnouncer announcer;
        FixedClipboard clipboard;
        FakeFileSelectionPanel files;
        Motion motion;
        Theme theme;
        std::unique_ptr<PromptSidebarView> view;
    };

    // The runs of `prompt` once `count` of them ended, their input paths sorted.
    QStringList endedInputPaths(const Prompt &prompt, qsizetype count)
    {
        QStringList paths;
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            const auto runs = f->library.runRepository().fetchRunsForPrompt(prompt.id, 10);
            if (!runs || runs->size() < count ||
                !std::all_of(runs->cbegin(), runs->cend(),
                             [](const Run &run) { return isTerminal(run.status); }))
                continue;
            for (const Run &run : *runs) {
                const auto inputs = InputAsset::listFromSnapshot(run.inputSnapshot.value_or(QByteArray()));
                for (const InputAsset &input : inputs.value_or(QList<InputAsset>()))
                    paths.append(input.path.value_or(QString()));
            }
            paths.sort();
            return paths;
        }
        return {QStringLiteral("timed out")};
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

    // A file dropped on the row of a fixed prompt without variables runs at once: the badge shows
    // the gear while it runs, then the check mark, which stays for the clearing delay after the
    // end and then goes.
    void aFileDroppedOnARowRunsAndItsBadgeFollowsTheRun()
    {
        const PromptSidebarController::Collaborators defaults{
            .runs = f->promptRuns, .appState = f->appState, .clock = MonotonicClock::system()};
        QCOMPARE(defaults.clearDelay, 3000ms);
        constexpr auto clearDelay = 400ms;
        TwoFiles files;
        const Prompt prompt = f->loadPromptOnTool(succeedingTool, [](Prompt &p) {
            p.isPinned = true;
            p.requiresInput = false;
            p.promptText = QStringLiteral("Summarise the input.");
        });
        ManualClock clock;
        SidebarScreen screen(*f, clearDelay, clock);
        QTRY_VERIFY(screen.view->row(prompt.id));
        PromptSidebarRow *row = screen.view->row(prompt.id);
        auto *badge = row->findChild<QLabel *>(QStringLiteral("runBadge"));
        QVERIFY(badge && !badge->isVisibleTo(row));

        QStringList shown;
        qint64 succeededAt = -1, goneAt = -1;
        connect(&row->model(), &PromptSidebarRowModel::changed, this, [&] {
            const QString now = badge->isVisibleTo(row) ? badge->text() : QStringLiteral("none");
            // The drop's highlight changes the row before the run shows.
            if ((shown.isEmpty() && now == QLatin1String("none")) ||
                (!shown.isEmpty() && shown.last() == now))
                return;
            shown.append(now);
            if (now == QString(QChar(0x2713)))
                succeededAt = clock.monotonicMilliseconds();
            if (now == QLatin1String("none"))
                goneAt = clock.monotonicMilliseconds();
        });

        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(files.a)});
        const QPoint middle = row->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(middle), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &drop);
        QVERIFY(drop.isAccepted());

        // The polls run on the clock, which moves on while the tool runs.
        QVERIFY(QTest::qWaitFor(
            [&] {
                clock.advance(20);
                return goneAt >= 0;
            },
            15000));
        QCOMPARE(shown,
                 (QStringList{QString(QChar(0x2699)), QString(QChar(0x2713)), QStringLiteral("none")}));
        QVERIFY2(goneAt - succeededAt >= qint64(clearDelay.count()),
                 qPrintable(QString::number(goneAt - succeededAt)));
        QCOMPARE(endedInputPaths(prompt, 1), QStringList{files.a});
        QVERIFY(f->prompter.variableQuestions.isEmpty() && f->prompter.profileQuestions.isEmpty());
        QVERIFY(!f->appState.pendingOpenRequest());
    }

    // Paste on a row whose prompt runs once per file: a text naming two existing files runs twice.
    void pastingATextNamingTwoFilesRunsOnBoth()
    {
        TwoFiles files;
        const Prompt prompt = f->loadPromptOnTool(succeedingTool, [](Prompt &p) {
            p.isPinned = true;
            p.requiresInput = false;
            p.runOncePerFile = true;
            p.promptText = QStringLiteral("Summarise the input.");
        });
        SidebarScreen screen(*f, 50ms);
        QTRY_VERIFY(screen.view->row(prompt.id));
        screen.clipboard.data.setText(files.a + QLatin1Char('\n') + files.b);
        screen.view->row(prompt.id)->pasteButton()->click();
        QCOMPARE(endedInputPaths(prompt, 2), (QStringList{files.a, files.b}));
    }

    // A run the sidebar did not start (the command bar, the editor and folder triggers start theirs
    // through the execution service) shows on its prompt's row: the gear and Stop while it runs,
    // then the check mark, and "View last run" opens that run.
    void aRunStartedElsewhereShowsOnItsRow()
    {
        const QString gate = f->login.folder().filePath(QStringLiteral("go"));
        // The tool runs until the test lets it end.
        const Prompt prompt = f->loadPromptOnTool(
            QStringLiteral("while [ ! -e \"%1\" ]; do sleep 0.05; done\n").arg(gate) + succeedingTool,
            [](Prompt &p) {
                p.isPinned = true;
                p.requiresInput = false;
                p.promptText = QStringLiteral("Summarise the notes.");
            });
        SidebarScreen screen(*f, 60s);
        QTRY_VERIFY(screen.view->row(prompt.id));
        PromptSidebarRow *row = screen.view->row(prompt.id);
        auto *badge = row->findChild<QLabel *>(QStringLiteral("runBadge"));
        QVERIFY(badge && !badge->isVisibleTo(row));

        const auto started = f->execution.runBatchAll(prompt, RunPromptOptions{});
        QVERIFY(started);
        QCOMPARE(started->size(), 1);
        const QUuid runID = started->first();
        QTRY_VERIFY(badge->isVisibleTo(row) && badge->text() == QString(QChar(0x2699)));
        QCOMPARE(row->model().content().latestRunID, runID);
        QVERIFY(row->stopButton()->isVisibleTo(row));

        QFile go(gate);
        QVERIFY(go.open(QIODevice::WriteOnly));
        go.close();
        QTRY_VERIFY_WITH_TIMEOUT(badge->text() == QString(QChar(0x2713)), 15000);
        QVERIFY(badge->isVisibleTo(row));
        QVERIFY(!row->stopButton()->isVisibleTo(row));
        QVERIFY(row->lastRunButton()->isVisibleTo(row));
        row->lastRunButton()->click();
        QVERIFY(f->appState.pendingOpenRequest());
        QCOMPARE(f->appState.pendingOpenRequest()->target, AppState::OpenRequest::Target::run);
        QCOMPARE(f->appState.pendingOpenRequest()->id, runID);
        QVERIFY(f->prompter.variableQuestions.isEmpty() && f->prompter.profileQuestions.isEmpty());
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
