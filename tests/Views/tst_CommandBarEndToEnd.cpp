// The command bar through the real execution service on the seeded encrypted library, with a small
// fake claude tool as a real child process: Return on a pinned prompt shows the running pane with
// Stop, then the start of the result; a failing tool shows its message in the error pane.
#include "Backends/AIBackendRegistry.h"
#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/ScratchLogin.h"
#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarPane.h"
#include "Views/CommandBar/CommandBarView.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Style/Theme.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/ScriptedRunPrompter.h"

#include "CommandBarFixture.h"
#include "PromptRunFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThreadPool>

class tst_CommandBarEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<ScratchLogin> login;
    std::unique_ptr<PromptRunFixture> f;
    QThreadPool pool;
    ScriptedRunPrompter prompter;
    std::unique_ptr<AIProfileAvailabilityService> availability;
    std::unique_ptr<ExecutionService> execution;
    std::unique_ptr<ExecutionPromptRunService> promptRuns;
    FakeFileSelectionPanel files;
    TestClipboard clipboard;
    Theme theme;
    std::unique_ptr<CommandBarView> view;

    // The only pinned prompt, on a claude tool running `body`.
    void pinPromptOnTool(const QString &body)
    {
        const QString tool = login->folder().writeScript(QStringLiteral("claude"), body);
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = QStringLiteral("Claude");
        profile.backend = AIBackend::claudeCLI;
        profile.model = QStringLiteral("test-model");
        profile.config = {{QStringLiteral("executablePath"), tool}};
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        if (!f->profileRepository.saveProfile(profile))
            qFatal("the profile was not stored");
        QVERIFY(f->library.exec(QStringLiteral("UPDATE prompts SET isPinned = 0")));
        f->loadPrompt([&](Prompt &p) {
            p.aiProfileMode = AIProfileMode::fixed;
            p.defaultAIProfileID = profile.id;
            p.promptText = QStringLiteral("Summarise the notes.");
            p.isPinned = true;
        });
    }

    void show()
    {
        CommandBarModel::Collaborators parts;
        parts.appState = &f->appState;
        parts.library = f->library.pool();
        parts.runs = promptRuns.get();
        parts.fileSelection = &files;
        parts.announcer = &f->announcer;
        parts.clipboard = &clipboard;
        parts.pollInterval = std::chrono::milliseconds(20);
        view = std::make_unique<CommandBarView>(new CommandBarModel(parts), &theme, nullptr);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->rows().size(), 1);
    }

private Q_SLOTS:
    void init()
    {
        login = std::make_unique<ScratchLogin>();
        f = std::make_unique<PromptRunFixture>();
        availability =
            std::make_unique<AIProfileAvailabilityService>(f->profileRepository, f->keychain, pool);
        ExecutionService::Environment environment;
        environment.availability = availability.get();
        environment.backendPool = &pool;
        environment.prompter = &prompter;
        environment.userDefaults = &f->defaults;
        environment.keychain = &f->keychain;
        environment.adapterLookup = AIBackendRegistry::adapter;
        execution = std::make_unique<ExecutionService>(f->library.pool(), f->settings, environment);
        promptRuns = std::make_unique<ExecutionPromptRunService>(*execution);
        QCoreApplication::processEvents();
    }
    void cleanup()
    {
        view.reset();
        execution->shutdown(std::chrono::milliseconds(2500), std::chrono::milliseconds(10000));
        promptRuns.reset();
        execution.reset();
        availability.reset();
        pool.waitForDone();
        f.reset();
        login.reset();
    }

    void returnRunsThePinnedPromptAndShowsTheStartOfItsResult()
    {
        const QString started = login->folder().filePath(QStringLiteral("started"));
        pinPromptOnTool(
            QStringLiteral("echo started >> \"%1\"\n"
                           "sleep 1 & wait\n"
                           "printf '%s\\n' '{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"one\\ntwo\\nthree\\nfour\"}'\n")
                .arg(started));
        show();
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QVERIFY(view->pane()->isVisible());
        QVERIFY(view->pane()->stopButton()->isVisible());
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run started")});

        QTRY_VERIFY_WITH_TIMEOUT(view->pane()->resultBlock()->isVisible(), 15000);
        QCOMPARE(view->pane()->preview()->toPlainText(), QStringLiteral("one\ntwo\nthree\n\u2026"));
        QVERIFY(view->pane()->openInRunHistoryButton()->isVisible());
        QCOMPARE(view->model().outputPreview(), QStringLiteral("one\ntwo\nthree\nfour"));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run completed"));
        QCOMPARE(view->height(), 131 + 42 + 98 + 46 + 88);
    }

    void aFailingToolShowsItsMessage()
    {
        pinPromptOnTool(QStringLiteral("printf 'quota exceeded for this key\\n' >&2\nexit 3\n"));
        show();
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(view->pane()->errorLabel()->isVisible(), 15000);
        QVERIFY2(view->pane()->errorLabel()->text().contains(QStringLiteral("quota exceeded")),
                 qPrintable(view->pane()->errorLabel()->text()));
        QVERIFY(!view->model().isRunning());
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run failed"));
    }
};

QTEST_MAIN(tst_CommandBarEndToEnd)
#include "tst_CommandBarEndToEnd.moc"
