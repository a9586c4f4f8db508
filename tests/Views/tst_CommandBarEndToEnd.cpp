// The command bar through the real execution service on the seeded encrypted library, with a small
// fake claude tool as a real child process: Return on a pinned prompt shows the running pane with
// Stop, then the start of the result; a failing tool shows its message in the error pane.
#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarPane.h"
#include "Views/CommandBar/CommandBarView.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/FakeFileSelectionPanel.h"

#include "CommandBarFixture.h"
#include "ToolRunFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

class tst_CommandBarEndToEnd : public QObject {
    Q_OBJECT

    std::unique_ptr<ToolRunFixture> f;
    FakeFileSelectionPanel files;
    TestClipboard clipboard;
    Theme theme;
    // Rows change at once, as the steps read them (reduce motion, set in show()).
    Motion motion;
    std::unique_ptr<CommandBarView> view;

    // The only pinned prompt, on a claude tool running `body`.
    void pinPromptOnTool(const QString &body)
    {
        QVERIFY(f->library.exec(QStringLiteral("UPDATE prompts SET isPinned = 0")));
        f->loadPromptOnTool(body, [](Prompt &p) {
            p.promptText = QStringLiteral("Summarise the notes.");
            p.isPinned = true;
        });
    }

    void show()
    {
        motion.setReduceMotion(true);
        auto *model = new CommandBarModel({
            .appState = f->appState,
            .library = f->library.pool(),
            .runs = f->promptRuns,
            .fileSelection = files,
            .announcer = f->announcer,
            .clipboard = clipboard,
            .pollInterval = std::chrono::milliseconds(20),
        });
        view = std::make_unique<CommandBarView>(model, theme, motion);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QCOMPARE(view->rows().size(), 1);
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ToolRunFixture>(); }
    void cleanup()
    {
        view.reset();
        f.reset();
    }

    void returnRunsThePinnedPromptAndShowsTheStartOfItsResult()
    {
        const QString started = f->login.folder().filePath(QStringLiteral("started"));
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
