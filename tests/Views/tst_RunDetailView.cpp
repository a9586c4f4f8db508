// The run detail page over a real encrypted library and the real run history model, with fakes
// for the execution service, the opener and the prompt list: what it shows for each kind of run,
// where its actions go, the record that could not be read, its widgets (plain-text copying,
// heights, tiles, cards, thumbnails) and the page rendered in light and dark.
#include "AccessibleTree.h"
#include "MainWindowFixture.h"
#include "Models/AIProfile.h"
#include "Storage/RunArtifactRepository.h"
#include "Utilities/UuidText.h"
#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Presenters/UrlOpener.h"
#include "Views/RunHistory/CopyableTextBlock.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/RunHistory/RunArtifactCard.h"
#include "Views/RunHistory/RunArtifactPresentation.h"
#include "Views/RunHistory/RunArtifactThumbnailCache.h"
#include "Views/RunHistory/RunArtifactThumbnailView.h"
#include "Views/RunHistory/RunArtifactsView.h"
#include "Views/RunHistory/RunDetailController.h"
#include "Views/RunHistory/RunDetailView.h"
#include "Views/RunHistory/RunDisclosureSectionCard.h"
#include "Views/RunHistory/RunExecutionControl.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/RunHistory/RunMetricTile.h"
#include "Views/RunHistory/SelectableErrorTextBlock.h"
#include "Views/RunHistory/SymbolButtons.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"
#include "support/LayoutAudit.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Test clock: 15 April 2026, 08:00 UTC, plus the given minutes, so at(5) is 08:05. A run made with
// a higher minute started later, and the tests that depend on the order of the history rely on
// that.
QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 4, 15), QTime(8, 0), Qt::UTC).addSecs(minute * 60);
}

// Makes the profile snapshot a run stores, as JSON with ISO 8601 dates. The backend is all that
// callers vary: the model name stays the same even for a claude or codex profile, so a difference
// between two pages built on these comes from the backend.
QByteArray profileJson(AIBackend backend)
{
    AIProfile profile;
    profile.id = UuidText::generate();
    profile.name = QStringLiteral("Profile");
    profile.backend = backend;
    profile.model = QStringLiteral("gpt-5-codex");
    profile.createdAt = profile.updatedAt = at(0);
    return profile.toJson(JsonDateForm::iso8601);
}

// Makes a run with the fields most tests need and a fresh ID on each call, so two runs made with
// the same arguments are still two records. Nothing is stored until save() is called. The input
// snapshot is an empty JSON list, which means input was saved and held nothing; tests that need a
// run without a snapshot reset the field.
Run makeRun(const QString &name, int minute, RunStatus status = RunStatus::succeeded)
{
    Run run;
    run.id = UuidText::generate();
    run.promptNameSnapshot = name;
    run.promptSnapshot = QStringLiteral("Summarize {{input}}");
    run.model = QStringLiteral("gpt-5-codex");
    run.status = status;
    run.startedAt = at(minute);
    run.inputSnapshot = QByteArray("[]");
    // A run that is waiting or still going has no duration yet, so the field stays unset for those
    // two states. Every other state gets 1234 ms, which the page shows as "1,234 ms".
    if (status != RunStatus::queued && status != RunStatus::running)
        run.durationMs = 1234;
    return run;
}

// Stands in for the execution service and writes down each call in order, so a test can check both
// what was asked and what was not. It starts nothing and stores nothing: a rerun that succeeds
// just returns newRunID, and a test that wants the history to find that run has to save it first.
class FakeRunControl final : public RunExecutionControl {
public:
    Expected<QUuid, QString> rerun(const Run &run) override
    {
        calls.append(QStringLiteral("rerun ") + run.promptNameSnapshot);
        if (failure)
            return unexpected(*failure);
        return newRunID;
    }
    bool isRunActive(const QUuid &) const override
    {
        calls.append(QStringLiteral("isRunActive"));
        return active;
    }
    void cancelRun(const QUuid &) override { calls.append(QStringLiteral("cancelRun")); }

    // Mutable because isRunActive() is const and still has to record that it was asked.
    mutable QStringList calls;
    // When set, rerun() returns this text as its error; when unset, it returns newRunID.
    std::optional<QString> failure;
    QUuid newRunID;
    // The answer isRunActive() gives for any ID. Cancelling does not change it, so a test sets it
    // by hand.
    bool active = true;
};

// Keeps the addresses it is given instead of opening them, so no test launches a program. page()
// hands the same object to the controller and to the view, and what either opens ends up in one
// list.
struct RecordingOpener final : UrlOpener {
    void openUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

// A demo whose step the test sets; it counts the summary reports.
class StepDemo final : public GuidedDemoManager {
public:
    using GuidedDemoManager::GuidedDemoManager;
    // Builds the step anew on each call with just its ID filled in; the other fields keep their
    // defaults. Without an ID there is no current step.
    std::optional<GuidedDemoStep> currentStep() const override
    {
        if (!stepID)
            return std::nullopt;
        GuidedDemoStep step;
        step.id = *stepID;
        return step;
    }
    void handleRunSummaryShown() override { ++summaryReports; }
    // Stores the step and signals the change even when the ID is the one already set, which lets a
    // test send a change that changes nothing. Writing stepID directly sets the step without any
    // signal.
    void setStep(const std::optional<QString> &id)
    {
        stepID = id;
        Q_EMIT stateChanged();
    }
    std::optional<QString> stepID;
    int summaryReports = 0;
};

// Finds a descendant at any depth by object name and type. The result is null when there is none,
// or when the widget of that name is of another type, and many checks use that null as proof that
// a part of the page is absent. The page is rebuilt in some tests, so look a widget up again after
// setRun() instead of keeping the pointer.
template <class W> W *named(QWidget &root, const char *name)
{
    return root.findChild<W *>(QString::fromLatin1(name));
}

} // namespace

// Each test saves its runs, calls select() to have the history load one, and then page() to build
// the view on that record. The library, fixture, pool, history and demo are new for each test and
// each data row; the motion and theme objects live as long as the test class, so a test that
// changes them has to put them back. Views are locals of the tests and are gone before cleanup()
// takes down what they refer to.
class tst_RunDetailView : public QObject {
    Q_OBJECT

    std::unique_ptr<SeededLibrary> library;
    // Built on the library, so it is made after it and released before it.
    std::unique_ptr<MainWindowFixture> fixture;
    std::unique_ptr<QThreadPool> pool;
    // Loads the list and the selected record from the library with the help of the pool. It has to
    // go before the pool, and the pool before the library.
    std::unique_ptr<RunHistoryViewModel> history;
    std::unique_ptr<StepDemo> demo;
    FakeRunControl control;
    RecordingOpener opener;
    Motion motion;
    // Not made anew by init(). A test that switches to dark sets light again at its end, because
    // the tests after it start from whatever scheme is left here.
    Theme theme;

    // A failed check inside this helper returns from the helper, not from the test: the test is
    // marked as failed but runs on.
    void save(const Run &run) { QVERIFY(library->runRepository().saveRun(run)); }

    // Makes the given run the selected one and waits until its record is loaded. The run must have
    // been saved before. page() depends on this having been done, because it dereferences the
    // selected run.
    void select(const QUuid &id)
    {
        // Read the list again first, so that it includes the runs saved since the last reload.
        history->reload();
        history->setSelectedID(id);
        // The record arrives later than the selection. The event loop has to run here until
        // loading has ended, or the page could be built before the full record is there.
        QTRY_VERIFY(!history->isLoadingSelectedRun());
        QVERIFY(history->selectedRun());
    }

    // Builds the page for the currently selected run, so a selection must exist. The controller is
    // handed to the view, and tests reach it again through controller(). Each call gives an
    // independent page over the same history, which is how a page that lived through a change can
    // be compared with a new one.
    std::unique_ptr<RunDetailView> page()
    {
        auto *controller = new RunDetailController(
            {*history, fixture->appState, fixture->prompts, control, opener, *demo, *pool},
            *history->selectedRun());
        return std::make_unique<RunDetailView>(
            controller, RunDetailView::Environment{fixture->announcer, opener, *pool, motion});
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts hold numbers with grouping, such as "1,234 ms" and "18,420". Without
        // a fixed locale they would depend on the machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Pages open and close their cards without animation, so a check can follow the action
        // directly. The test of the animation itself uses a Motion of its own.
        motion.setReduceMotion(true);
    }

    // Qt Test runs this before each test function and before each row of a data-driven one. The
    // order matters: the fixture and the history need the library, and the demo needs the
    // fixture's defaults.
    void init()
    {
        library = std::make_unique<SeededLibrary>();
        // Tests count runs and lineage rows exactly, so the library has to start without any runs.
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        fixture = std::make_unique<MainWindowFixture>(*library);
        pool = std::make_unique<QThreadPool>();
        history = std::make_unique<RunHistoryViewModel>(library->pool(), *pool);
        demo = std::make_unique<StepDemo>(fixture->defaults);
        // Assigning a new object clears the recorded calls, the failure, the new run's ID and the
        // active flag together.
        control = FakeRunControl();
        opener.opened.clear();
    }

    // Goes from the users to what they use. The history goes first so that it asks for no more
    // work, then the pool is drained, and the library goes last because the pool's tasks read from
    // it.
    void cleanup()
    {
        history.reset();
        // A read may still be running when a test ends. It has to finish while the library exists.
        pool->waitForDone();
        pool.reset();
        // Built on the fixture's defaults, so it is released before the fixture.
        demo.reset();
        fixture.reset();
        library.reset();
    }

    // One row per run status. An empty queue text also marks the status as one that has ended: the
    // test takes it as the sign that the output pane, and not the queue pane, is expected.
    void eachStatusHasItsBadgeAndLowerPane_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<ThemeColor>("color");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("queueText");
        QTest::newRow("queued") << RunStatus::queued << "Queued" << ThemeColor::gray << "clock.fill"
                                << "Waiting for an available queue slot. You can stop it before it starts.";
        QTest::newRow("running") << RunStatus::running << "Running" << ThemeColor::blue
                                 << "arrow.triangle.2.circlepath"
                                 << "Running now. You can stop it and release its queue slot.";
        QTest::newRow("succeeded") << RunStatus::succeeded << "Succeeded" << ThemeColor::green << "checkmark"
                                   << "";
        QTest::newRow("failed") << RunStatus::failed << "Failed" << ThemeColor::red << "xmark"
                                << "";
        QTest::newRow("timeout") << RunStatus::timeout << "Timed out" << ThemeColor::orange << "timer"
                                 << "";
        QTest::newRow("skipped") << RunStatus::skipped << "Skipped" << ThemeColor::yellow << "forward.fill"
                                 << "";
        QTest::newRow("cancelled") << RunStatus::cancelled << "Stopped" << ThemeColor::secondaryLabel
                                   << "stop.fill"
                                   << "";
    }
    // The run gets an output, an output path and an artifact in every row, even when it is queued.
    // If those parts are missing from the page, it is because of the status and not for lack of
    // anything to show.
    void eachStatusHasItsBadgeAndLowerPane()
    {
        QFETCH(RunStatus, status);
        QFETCH(QString, badge);
        QFETCH(ThemeColor, color);
        QFETCH(QString, symbol);
        QFETCH(QString, queueText);
        Run run = makeRun(QStringLiteral("Digest"), 1, status);
        run.output = QStringLiteral("An answer");
        run.outputFilePath = QStringLiteral("/tmp/out/answer.md");
        save(run);
        RunArtifact file;
        file.id = UuidText::generate();
        file.runID = run.id;
        file.displayName = QStringLiteral("a.txt");
        file.createdAt = at(1);
        // One artifact is enough for the artifacts view to have a reason to appear.
        QVERIFY(RunArtifactRepository(library->pool()).saveArtifact(file));
        select(run.id);
        auto view = page();
        auto *badgeText = named<ThemedLabel>(*view, "statusBadgeText");
        QCOMPARE(badgeText->text(), badge);
        QCOMPARE(badgeText->role(), color);
        QCOMPARE(named<SymbolView>(*view, "statusSymbol")->symbolName(), symbol);
        // Each check below follows from this flag. For "queued" the text is not empty, so the
        // queue pane must exist and the output pane, its copy button, the artifacts and the file
        // path must all be null. For "failed" the text is empty and each of these is the other way
        // round.
        const bool queue = !queueText.isEmpty();
        QCOMPARE(named<QWidget>(*view, "queuePane") != nullptr, queue);
        QCOMPARE(named<QWidget>(*view, "outputPane") != nullptr, !queue);
        QCOMPARE(named<CopyFeedbackButton>(*view, "outputCopyButton") != nullptr, !queue);
        QCOMPARE(view->findChild<RunArtifactsView *>() != nullptr, !queue);
        QCOMPARE(named<QWidget>(*view, "outputFilePath") != nullptr, !queue);
        // Unlike the panes, the re-run button is there in both cases; while the run waits or runs
        // it is disabled.
        QCOMPARE(named<QWidget>(*view, "rerunButton")->isEnabled(), !queue);
        if (queue) {
            QCOMPARE(named<ThemedLabel>(*view, "queueTitle")->text(), badge);
            QCOMPARE(named<ThemedLabel>(*view, "queueExplanation")->text(), queueText);
            QCOMPARE(named<QWidget>(*view, "queueSpinner")->accessibleName(), badge);
            QVERIFY(named<SymbolPushButton>(*view, "stopRunButton"));
        }
    }

    // A run that ended without success and without output shows its error, not an empty Output box;
    // one that left output, or a success with none, keeps the box.
    void anEmptyOutputBoxIsShownOnlyForAnAnswer_data()
    {
        // The status and the output are varied separately, since neither decides alone: a failed
        // run has no box without output but has one with half an answer, while a success keeps its
        // box even when the answer is empty.
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("box");
        QTest::newRow("failed, no output") << RunStatus::failed << QString() << false;
        QTest::newRow("timed out, no output") << RunStatus::timeout << QString() << false;
        QTest::newRow("failed with partial output")
            << RunStatus::failed << QStringLiteral("Half an answer") << true;
        QTest::newRow("succeeded, empty answer") << RunStatus::succeeded << QString() << true;
    }
    void anEmptyOutputBoxIsShownOnlyForAnAnswer()
    {
        QFETCH(RunStatus, status);
        QFETCH(QString, output);
        QFETCH(bool, box);
        Run run = makeRun(QStringLiteral("Digest"), 1, status);
        run.output = output;
        // A long error's message is its beginning; the page shows the whole text it was cut from.
        const QString whole = QStringLiteral("claude exited with status 1: Invalid API key\n") +
                              QStringLiteral("  at frame\n").repeated(200);
        if (status != RunStatus::succeeded) {
            // The stored message is 41 characters long: "claude exited with status 1: Invalid API"
            // and an ellipsis. The whole text has 2,245, that is a first line of 45 and 200 frames
            // of 11. The block must show the second, so a page that used the short message would
            // fail here.
            run.errorMessage = whole.left(40) + QChar(0x2026);
            run.fullErrorMessage = whole;
        }
        save(run);
        select(run.id);
        auto view = page();
        // The text block, its copy button and the pane around them come and go together; none of
        // them may be left behind without the others.
        QCOMPARE(named<CopyableTextBlock>(*view, "outputBlock") != nullptr, box);
        QCOMPARE(named<CopyFeedbackButton>(*view, "outputCopyButton") != nullptr, box);
        QCOMPARE(named<QWidget>(*view, "outputPane") != nullptr, box);
        auto *error = named<SelectableErrorTextBlock>(*view, "errorBlock");
        QCOMPARE(error != nullptr, status != RunStatus::succeeded);
        if (error)
            QCOMPARE(error->textView()->toPlainText(), whole);
    }

    // The queue pane's red Stop Run once flipped its own scheme in dark until the stack ran out.
    void aQueuedOrRunningRunOpensInDarkAndFollowsASwitch_data()
    {
        // The two states that show the queue pane, and with it the Stop button.
        QTest::addColumn<RunStatus>("status");
        QTest::newRow("queued") << RunStatus::queued;
        QTest::newRow("running") << RunStatus::running;
    }
    void aQueuedOrRunningRunOpensInDarkAndFollowsASwitch()
    {
        QFETCH(RunStatus, status);
        // Set before the page is built, so that the pane is constructed in dark and does not
        // merely change to it.
        theme.setScheme(ColorScheme::dark);
        const Run run = makeRun(QStringLiteral("Digest"), 1, status);
        save(run);
        select(run.id);
        auto view = page();
        view->resize(900, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        auto *stop = named<SymbolPushButton>(*view, "stopRunButton");
        // The page starts in dark, so going to light first makes both steps real changes: dark to
        // light, then light to dark.
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            theme.setScheme(scheme);
            QCoreApplication::processEvents();
            // The button's colour is written into its style sheet. Finding the fill for the new
            // scheme there shows that the button was styled again.
            QVERIFY(stop->styleSheet().contains(
                ReadableColors::fill(Theme::color(scheme, ThemeColor::red)).name()));
            // The page after the switch is the page built in that scheme.
            auto fresh = page();
            // Both pages need the same size, or the images could not be equal.
            fresh->resize(view->size());
            fresh->show();
            QVERIFY(QTest::qWaitForWindowExposed(fresh.get()));
            // The new window may have taken the keyboard focus. A focus mark in one image and not
            // in the other would make them differ for a reason that has nothing to do with the
            // scheme.
            if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            QCoreApplication::processEvents();
            // The spinners turn on their own clock: their squares are left out.
            const auto still = [](QWidget &page) {
                QImage image = page.grab().toImage();
                QPainter painter(&image);
                // Paints the same flat square over each spinner in both images, at the spinner's
                // place within the page, so that the angle it happens to have does not count.
                for (const ActivityIndicator *spinner : page.findChildren<ActivityIndicator *>())
                    painter.fillRect(QRect(spinner->mapTo(&page, QPoint(0, 0)), spinner->size()),
                                     Qt::magenta);
                return image;
            };
            const QImage switched = still(*view);
            const QImage expected = still(*fresh);
            // The two images are written out just when they differ, before the check below ends
            // the test, so that they can be compared by eye.
            if (switched != expected) {
                switched.save(QStringLiteral("/tmp/run-detail-switched.png"));
                expected.save(QStringLiteral("/tmp/run-detail-fresh.png"));
            }
            QVERIFY(switched == expected);
        }
        // The theme outlives this test, so the scheme the others start from is put back.
        theme.setScheme(ColorScheme::light);
    }

    // What a reader finds on a shown run: real roles, names on what acts, states on what toggles.
    void aReaderFindsNamesRolesAndStates()
    {
        // An empty list of faults passes. Otherwise the failure message gives every fault on a
        // line of its own, so one run of the test shows them all.
        const Run run = makeRun(QStringLiteral("Shown"), 1);
        save(run);
        select(run.id);
        auto view = page();
        view->resize(900, 800);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        const QStringList faults = AccessibleTree::faults(view.get());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Checks two opposite runs one after the other: the first has its optional fields unset, blank
    // or empty, the second has them filled. Together they show where the page tells a missing
    // value from an empty one.
    void headerTextsButtonsAndBlocks()
    {
        Run plain = makeRun(QStringLiteral("Plain"), 1);
        // The status is still "succeeded", so the ellipsis checked below stands for a duration
        // that is missing and not for a run that is going on.
        plain.durationMs.reset();
        // A prompt but no trigger: the page must offer to open the first and not the second. The
        // automated run further down has it the other way round.
        plain.promptID = UuidText::generate();
        // Spaces count as no session: the tile shows a dash and offers nothing to copy.
        plain.sessionId = QStringLiteral("   ");
        plain.inputSnapshot.reset();
        // An empty text is set here, which is different from leaving the field unset: the request
        // block must still appear and be empty.
        plain.requestSnapshot = QString();
        // White space in the raw response and spaces in the output, so neither of the two holds
        // anything readable and the raw block has nothing to offer.
        plain.rawJsonResult = QStringLiteral(" \n");
        plain.output = QStringLiteral("  ");
        plain.errorMessage = QString();
        save(plain);
        select(plain.id);
        auto view = page();
        QCOMPARE(named<ThemedLabel>(*view, "durationText")->text(), QStringLiteral("\u2026"));
        QCOMPARE(named<RunMetricTile>(*view, "tokensTile")->valueLabel()->text(), QStringLiteral("\u2014"));
        QCOMPARE(named<RunMetricTile>(*view, "sessionTile")->valueLabel()->text(), QStringLiteral("\u2014"));
        QVERIFY(!named<RunMetricTile>(*view, "sessionTile")->copyButton());
        QVERIFY(named<QWidget>(*view, "openPromptButton"));
        QVERIFY(!named<QWidget>(*view, "openTriggerButton"));
        // No input at all: a re-run is possible.
        QVERIFY(named<QWidget>(*view, "rerunButton")->isEnabled());
        // An empty error message still shows the block; no lineage for a lone run.
        QVERIFY(view->findChild<SelectableErrorTextBlock *>());
        QVERIFY(!named<QWidget>(*view, "chainLineage"));
        // With no profile snapshot and a blank session, the page offers neither a command to
        // resume nor a reason why it cannot. The runs with a claude profile in these tests do get
        // the reason.
        QVERIFY(!named<QWidget>(*view, "resumeBlock") && !named<QWidget>(*view, "resumeReason"));
        // An empty request is shown empty; both blank responses disable the raw block.
        view->controller().setTechnicalExpanded(true);
        // A closed card has no content, and the flag is set on the controller. Handing the same
        // record to the page builds it again, this time with the technical card open, so that the
        // blocks inside it can be found.
        view->setRun(*history->selectedRun());
        QCOMPARE(named<CopyableTextBlock>(*view, "requestBlock")->content().copyText, QString());
        QVERIFY(!named<CopyableTextBlock>(*view, "rawResponseBlock")->isEnabled());
        // The disabled block still explains itself with a subtitle.
        QVERIFY(
            named<CopyableTextBlock>(*view, "rawResponseBlock")->findChild<QLabel *>("textBlockSubtitle"));

        // The second run: started by a trigger, with its values filled in, but with its input
        // named and not saved.
        Run automated = makeRun(QStringLiteral("Watched"), 2);
        automated.durationMs = 1234;
        automated.totalTokens = 18420;
        automated.triggerType = RunOrigin::automated;
        automated.triggerID = UuidText::generate();
        // A summary without a snapshot means there was input that can no longer be supplied. The
        // first run had neither, so nothing would be missing from a re-run of it.
        automated.inputSummary = QStringLiteral("notes.md");
        automated.inputSnapshot.reset();
        // The spaces round the ID do not make it blank, so the tile has its copy button.
        automated.sessionId = QStringLiteral(" s-1 ");
        automated.aiProfileSnapshot = profileJson(AIBackend::claudeCLI);
        automated.rawJsonResult = QStringLiteral("{\"b\": 1, \"a\": 2}");
        save(automated);
        select(automated.id);
        // The new page is built before the assignment destroys the old one. Pointers to widgets of
        // the old page are invalid from here on.
        view = page();
        QCOMPARE(named<ThemedLabel>(*view, "durationText")->text(), QStringLiteral("1,234 ms"));
        QCOMPARE(named<RunMetricTile>(*view, "tokensTile")->valueLabel()->text(), QStringLiteral("18,420"));
        QVERIFY(named<RunMetricTile>(*view, "sessionTile")->copyButton());
        QVERIFY(!named<QWidget>(*view, "openPromptButton"));
        QVERIFY(named<QWidget>(*view, "openTriggerButton"));
        // Input listed but not saved: no re-run.
        QVERIFY(!named<QWidget>(*view, "rerunButton")->isEnabled());
        // A session ID alone does not make a run resumable on the page: with the claude profile it
        // gives a reason instead of a command. The codex run in the rendering test has a session
        // as well and gets the command.
        QVERIFY(named<QWidget>(*view, "resumeReason"));
        view->controller().setTechnicalExpanded(true);
        view->setRun(*history->selectedRun());
        // The pretty form is indented by four spaces and has its keys in order, so "a" comes
        // before "b" although the stored text has them reversed.
        QCOMPARE(named<CopyableTextBlock>(*view, "rawResponseBlock")->content().copyText,
                 QStringLiteral("{\n    \"a\": 2,\n    \"b\": 1\n}"));
        // The error message was left unset here, and there is no block. The first run had an empty
        // message, and there was one.
        QVERIFY(!view->findChild<SelectableErrorTextBlock *>());
    }

    // Follows each action of the controller to the object that has to carry it out: the prompt
    // list, the sidebar, the opener, the execution service and the history's selection.
    void actionsHandTheWorkOn()
    {
        Run root = makeRun(QStringLiteral("Root"), 1);
        root.promptID = UuidText::generate();
        root.triggerType = RunOrigin::chained;
        root.triggerID = UuidText::generate();
        Run child = makeRun(QStringLiteral("Child"), 2);
        // Parent and root are the same run because the chain has just two members. Depth 1 indents
        // the child by one level in the lineage.
        child.parentRunId = child.rootRunId = root.id;
        child.chainDepth = 1;
        save(root);
        save(child);
        select(root.id);
        auto view = page();
        RunDetailController &controller = view->controller();
        // Throws away what was logged while the run was selected and the page was built, so that
        // the next take() holds the effects of openPrompt() alone.
        fixture->log.take();

        controller.openPrompt();
        // The search is cleared before the list is loaded, and the list is loaded before the
        // prompt is selected; otherwise a filter could keep the prompt out of the list in which it
        // is to be selected. The log entry does not name the prompt, so its ID is checked on its
        // own below.
        QCOMPARE(fixture->log.take(),
                 (QStringList{"prompts.search \"\"", "prompts.load", "prompts.select ?"}));
        QCOMPARE(fixture->prompts.selected, root.promptID);
        QCOMPARE(fixture->appState.sidebarSelection().kind(), SidebarSection::Kind::allPrompts);
        QCOMPARE(fixture->appState.selectedPromptID(), *root.promptID);
        controller.openTrigger();
        QCOMPARE(fixture->appState.sidebarSelection().kind(), SidebarSection::Kind::triggers);
        QCOMPARE(fixture->appState.selectedTriggerID(), *root.triggerID);

        controller.openOutputFolder(QStringLiteral("/home/u/out/answer.md"));
        // The folder that holds the file is opened, not the file. No such path has to exist, since
        // the opener just records the address.
        QCOMPARE(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/out/"))});

        // Stop asks first, and stops only an active run, without waiting.
        control.active = false;
        // With the run inactive, this must end after the question. The second call, with the run
        // active, asks and then cancels, which makes the three entries compared below.
        controller.stopRun();
        control.active = true;
        controller.stopRun();
        QCOMPARE(control.calls, (QStringList{"isRunActive", "isRunActive", "cancelRun"}));

        // The lineage: two rows, the child indented; clicking the shown run changes nothing.
        const auto rows = view->findChildren<QAbstractButton *>(QStringLiteral("lineageRow"));
        // The root comes first and its child after it. The root has no indent at all, the child
        // two spaces and an arrow.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->findChild<ThemedLabel *>(QStringLiteral("lineageIndent"))->text(), QString());
        QCOMPARE(rows[1]->findChild<ThemedLabel *>(QStringLiteral("lineageIndent"))->text(),
                 QStringLiteral("  \u21B3"));
        // The indent stops growing for deep chains: depth 7 gives eight spaces before the arrow,
        // not the fourteen that two for each level would make.
        QCOMPARE(RunDetailController::lineageIndent(7), QStringLiteral("        \u21B3"));
        // Placed before the call, so that a load started by selecting the run already shown would
        // be counted.
        QSignalSpy loading(history.get(), &RunHistoryViewModel::loadingSelectedRunChanged);
        controller.selectLineageRun(root.id);
        QCOMPARE(loading.size(), 0);
        rows[1]->click();
        QTRY_COMPARE(history->selectedID(), std::optional(child.id));
    }

    // Both outcomes on one page. A failure opens an alert and leaves the selection and the sidebar
    // as they were; a success moves the sidebar to the history and selects the new run.
    void rerunFailureAlertsAndSuccessSelectsTheNewRun()
    {
        const Run original = makeRun(QStringLiteral("Original"), 1);
        // Made now but saved later, because the first attempt has to fail. It starts at minute 5,
        // after the original's minute 1, which puts it at the top of the list.
        const Run started = makeRun(QStringLiteral("Started again"), 5, RunStatus::queued);
        save(original);
        select(original.id);
        auto view = page();
        view->show();
        RunDetailController &controller = view->controller();

        control.failure =
            QStringLiteral("This run cannot be re-run because its AI profile is no longer available.");
        controller.rerun();
        QCOMPARE(controller.rerunError(), control.failure);
        QMessageBox *alert = view->alert()->dialog();
        QVERIFY(alert);
        QCOMPARE(alert->text(), QStringLiteral("Unable to re-run prompt"));
        QCOMPARE(alert->informativeText(), *control.failure);
        // Closing the alert must also clear the error in the controller, so that the next attempt
        // starts without it.
        alert->button(QMessageBox::Ok)->click();
        QVERIFY(!controller.rerunError());
        QCOMPARE(history->selectedID(), std::optional(original.id));
        // The dashboard is where the fixture starts. Still being there shows that the failed
        // attempt did not navigate.
        QCOMPARE(fixture->appState.sidebarSelection().kind(), SidebarSection::Kind::dashboard);

        control.failure.reset();
        // The fake creates no run, so the one it is about to name is put in the library here.
        save(started);
        control.newRunID = started.id;
        controller.rerun();
        QCOMPARE(fixture->appState.sidebarSelection().kind(), SidebarSection::Kind::runHistory);
        // The selection has moved as soon as rerun() returns; the record behind it is loaded
        // afterwards, which is why the next check waits.
        QCOMPARE(history->selectedID(), std::optional(started.id));
        QTRY_COMPARE(history->selectedRun()->promptNameSnapshot, started.promptNameSnapshot);
        // The test did not reload the history after saving the run, so finding it in the list
        // shows that the controller's rerun led to a reload.
        QCOMPARE(history->runs().first().id(), started.id);
    }

    // The list knows the run, but its full record cannot be read. The page has to say so and hold
    // back the actions that would work on incomplete data.
    void aRecordThatCouldNotBeReadIsNotShownAsTheRun()
    {
        Run run = makeRun(QStringLiteral("Unreadable"), 1);
        run.output = QStringLiteral("the real output");
        save(run);
        // The list is read while the date is still good. The record is damaged afterwards, so that
        // the run is listed and just the load of its details fails.
        history->reload();
        // The text "soon" is not a date, so the record cannot be turned into a run any more.
        QVERIFY(library->exec(QStringLiteral("UPDATE runs SET startedAt = 'soon'")));
        history->setSelectedID(run.id);
        QTRY_VERIFY(!history->isLoadingSelectedRun());
        QCOMPARE(history->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::failed);
        auto view = page();
        QCOMPARE(named<ThemedLabel>(*view, "recordUnavailableNotice")->text(),
                 QStringLiteral("Couldn't load this run's details"));
        QVERIFY(!named<QWidget>(*view, "rerunButton")->isEnabled());
        QVERIFY(!named<QWidget>(*view, "outputCopyButton")->isEnabled());
        // Called directly, past the disabled button: the controller has to refuse by itself. The
        // empty call list shows that the service was not even asked.
        view->controller().rerun();
        QVERIFY(control.calls.isEmpty());

        // A readable record has neither the notice nor the restrictions.
        QVERIFY(library->exec(QStringLiteral("DELETE FROM runs")));
        // The same run under the same ID. The selection has not moved, so the reload below reads a
        // record for it that is whole again.
        save(run);
        history->reload();
        QTRY_VERIFY(history->isSelectedRunComplete());
        view = page();
        QVERIFY(!named<QWidget>(*view, "recordUnavailableNotice"));
        QVERIFY(named<QWidget>(*view, "rerunButton")->isEnabled());
        QVERIFY(named<QWidget>(*view, "outputCopyButton")->isEnabled());
    }

    void aFreshRecordKeepsTheCardsAndTheDemoHearsOfTheSummary()
    {
        Run run = makeRun(QStringLiteral("Refreshed"), 1);
        save(run);
        select(run.id);
        // Set without a signal, so the step is in place before the page exists and the first
        // report can come from showing the page alone.
        demo->stepID = QStringLiteral("review-run-summary");
        auto view = page();
        // Building the page does not report; the summary has not been seen until the page is
        // shown.
        QCOMPARE(demo->summaryReports, 0);
        view->show();
        QCOMPARE(demo->summaryReports, 1);
        view->hide();
        view->show();
        // Hiding and showing again during the same step is not a new report.
        QCOMPARE(demo->summaryReports, 1);
        // Signals a change although the step is the same. The count has to stay at 1, so the
        // signal alone is not enough for a report.
        demo->setStep(QStringLiteral("review-run-summary"));
        QCOMPARE(demo->summaryReports, 1);
        demo->setStep(QStringLiteral("finish"));
        demo->setStep(std::nullopt);
        // Two further reports: one for the step "finish" and one for having no step at all. With
        // the first that makes 3.
        QCOMPARE(demo->summaryReports, 3);

        auto *card = named<RunDisclosureSectionCard>(*view, "inputCard");
        QVERIFY(!card->content());
        // Opening the card makes its content; before that it had none.
        card->headerButton()->click();
        QVERIFY(card->content());
        run.output = QStringLiteral("A newer output");
        // The record is handed over directly and was not saved, so the new output on the page can
        // have come from nowhere else. The page is built again here, hence the fresh lookups by
        // name below.
        view->setRun(run);
        QVERIFY(named<RunDisclosureSectionCard>(*view, "inputCard")->isExpanded());
        QVERIFY(!named<RunDisclosureSectionCard>(*view, "technicalCard")->isExpanded());
        QCOMPARE(named<CopyableTextBlock>(*view, "outputBlock")->content().copyText, run.output);
    }

    // Every run's end reloads the history: the page is built again only when what it shows of the
    // history changed (its chain, its record's state), so a reader's selection in the output and
    // the page's widgets survive the other reloads.
    void theHistoryRebuildsThePageOnlyForWhatItShows()
    {
        // The history is reloaded four times: with nothing new, with an unrelated run, with a run
        // of the same chain and with a record that cannot be read. The first two must leave the
        // widgets alone, the last two must change the page.
        Run run = makeRun(QStringLiteral("Shown"), 1);
        run.output = QStringLiteral("An answer worth selecting");
        save(run);
        select(run.id);
        auto view = page();
        view->resize(700, 900);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The pointer becomes null by itself if the page's content is deleted, so comparing with
        // it later is valid even after a rebuild.
        const QPointer<QWidget> built = view->scrollArea()->widget();
        // Stands for what a reader would lose: a rebuilt block would start without a selection.
        named<CopyableTextBlock>(*view, "outputBlock")->textView()->selectAll();
        // Reloads and then waits until nothing is left to happen: the record is loaded, the pool
        // is idle, and two rounds of events have run, the second for work that was posted during
        // the first. Without this, a rebuild that came late would slip past the checks that expect
        // none.
        const auto reload = [&] {
            history->reload();
            QTRY_VERIFY(!history->isLoadingSelectedRun());
            pool->waitForDone();
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };

        // The same list, then another run that is not in this one's chain.
        reload();
        save(makeRun(QStringLiteral("Elsewhere"), 2));
        reload();
        // Makes sure that the list did change, so that the unchanged page is not explained by a
        // reload without effect.
        QCOMPARE(history->runs().size(), 2);
        QCOMPARE(view->scrollArea()->widget(), built.data());
        QVERIFY(named<CopyableTextBlock>(*view, "outputBlock")->textView()->textCursor().hasSelection());

        // A run of its chain is listed: the lineage shows.
        Run child = makeRun(QStringLiteral("Child"), 3);
        // The parent and root IDs tie this run to the shown one. The run saved before had neither,
        // and so did not belong to its chain.
        child.parentRunId = child.rootRunId = run.id;
        child.chainDepth = 1;
        child.triggerType = RunOrigin::chained;
        save(child);
        reload();
        QTRY_COMPARE(view->findChildren<QAbstractButton *>(QStringLiteral("lineageRow")).size(), 2);
        QVERIFY(view->scrollArea()->widget() != built.data());

        // Its record can no longer be read: the page says so.
        QVERIFY(library->exec(QStringLiteral("UPDATE runs SET startedAt = 'soon'")));
        reload();
        QCOMPARE(history->selectedRunRecord(), RunHistoryViewModel::SelectedRunRecord::failed);
        QTRY_VERIFY(named<QWidget>(*view, "recordUnavailableNotice"));
    }

    // An older run that stored no readable text opens with its output as stored; the text its
    // tool's parser reads out of the raw output follows from the pool into the same page, and a
    // read for a record that is no longer the page's is dropped.
    void anOlderRunOpensAtOnceAndItsReadTextFollows()
    {
        // The shape of a claude result line, with the answer in place of %1. The parser has to
        // pull that answer out of the JSON.
        const QString result =
            QStringLiteral("{\"type\":\"result\",\"subtype\":\"success\",\"is_error\":false,"
                           "\"result\":\"%1\",\"session_id\":\"s\"}");
        // Makes a run whose output is the raw result itself and which has no parsed text. The
        // claude profile tells which parser reads it. Each call gives a new ID, so the three
        // answers in this test belong to three different records.
        const auto older = [&](const QString &answer) {
            Run run = makeRun(QStringLiteral("Older"), 1);
            run.aiProfileSnapshot = profileJson(AIBackend::claudeCLI);
            run.rawJsonResult = result.arg(answer);
            run.output = *run.rawJsonResult;
            return run;
        };
        const Run first = older(QStringLiteral("First answer"));
        save(first);
        select(first.id);
        auto view = page();
        RunDetailController &controller = view->controller();
        // No events have run since the page was built, so what the pool has read cannot have been
        // delivered yet: the stored text is shown and the read counts as under way.
        QCOMPARE(controller.displayedOutput(), first.output);
        QVERIFY(controller.isReadingOutput());
        // The read text replaces the block's text; the page, and what has the focus in it, stays.
        const QPointer<QWidget> built = view->scrollArea()->widget();
        QTRY_COMPARE(named<CopyableTextBlock>(*view, "outputBlock")->textView()->toPlainText(),
                     QStringLiteral("First answer"));
        QCOMPARE(view->scrollArea()->widget(), built.data());
        QCOMPARE(controller.displayedOutput(), QStringLiteral("First answer"));
        // A fresh record with the same texts is not read again.
        view->setRun(*history->selectedRun());
        // The texts are the ones already read, so the earlier result is kept and no second read
        // begins.
        QVERIFY(!controller.isReadingOutput());
        QCOMPARE(controller.displayedOutput(), QStringLiteral("First answer"));

        // Counts from here on, so the change to the first answer is not included.
        QSignalSpy changes(&controller, &RunDetailController::displayedOutputChanged);
        view->setRun(older(QStringLiteral("Second answer")));
        // The second read has ended; its result waits in the queue when the third record comes.
        pool->waitForDone();
        // Waiting for the pool does not deliver events, so the second answer lies in the queue
        // when the page moves on to the third record. When it is delivered it has to be recognised
        // as out of date.
        view->setRun(older(QStringLiteral("Third answer")));
        QTRY_VERIFY(!controller.isReadingOutput());
        QCOMPARE(controller.displayedOutput(), QStringLiteral("Third answer"));
        // One change, for the third answer. A second one would mean that the outdated answer had
        // been shown in between.
        QCOMPARE(changes.count(), 1);
        QTRY_COMPARE(named<CopyableTextBlock>(*view, "outputBlock")->textView()->toPlainText(),
                     QStringLiteral("Third answer"));
    }

    // The page is built again for every change of the history it reads: a long JSON response is
    // pretty-printed once for its text, and every build shows that same content.
    void theRawResponseIsPreparedOncePerText()
    {
        using namespace CopyableTextContent;
        // Checks the content against the preparation function called directly, then checks that
        // later builds use the same prepared text, and last that a different response is prepared
        // anew.
        Run run = makeRun(QStringLiteral("Long answer"), 1);
        QString json = QStringLiteral("{\"items\": [");
        // Both places marked %1 take the same number. Each item ends with a comma, so the item
        // added after the loop is needed to make the JSON valid.
        for (int n = 0; n < 4000; ++n)
            json += QStringLiteral("{\"id\": %1, \"name\": \"item/%1\", \"ok\": true},").arg(n);
        json += QStringLiteral("{\"id\": -1}]}");
        run.rawJsonResult = json;
        save(run);
        select(run.id);
        auto view = page();
        view->controller().setTechnicalExpanded(true);
        view->setRun(*history->selectedRun());
        const PreparedTextContent expected = preparedContent(json, RenderMode::jsonIfValid, true);
        const PreparedTextContent first = named<CopyableTextBlock>(*view, "rawResponseBlock")->content();
        QCOMPARE(first.copyText, expected.copyText);
        QCOMPARE(first.shownText, expected.shownText);
        // Confirms that the response is long enough to be cut for display. The copy text checked
        // above is the full one.
        QVERIFY(first.shownText.endsWith(truncationNotice()));
        QCOMPARE(first.colored, expected.colored);
        QCOMPARE(first.colorRuns, expected.colorRuns);
        QCOMPARE(first.estimatedLineCount, expected.estimatedLineCount);

        view->setRun(*history->selectedRun());
        auto *again = named<CopyableTextBlock>(*view, "rawResponseBlock");
        // Equal text would not prove much. Sharing the same string data shows that the second
        // build did not pretty-print the response again.
        QVERIFY(again->content().copyText.isSharedWith(first.copyText));
        again->textView()->selectAll();
        // The rebuilt block holds exactly the shortened text, with the notice at its end.
        QCOMPARE(again->textView()->selectedPlainText(), first.shownText);

        run.rawJsonResult = QStringLiteral("{\"b\": 1}");
        // The response differs now, so the prepared content must not be used again.
        view->setRun(run);
        QCOMPARE(named<CopyableTextBlock>(*view, "rawResponseBlock")->content().copyText,
                 QStringLiteral("{\n    \"b\": 1\n}"));
    }

    void textViewsCopyPlainTextOnly()
    {
        PlainTextCopyingTextView view;
        // Holds a no-break space, which a Qt text document turns into an ordinary space when asked
        // for its plain text. The copied text has to keep it.
        const QString json = QStringLiteral("{\n    \"a\": \"x\u00A0y\",\n    \"b\": 12\n}");
        view.setContent(json, CopyableTextContent::flattenedColorRuns(
                                  CopyableTextContent::highlightJSON(json), json.size()));
        view.resize(300, 200);
        view.show();
        // The first digit of 12, looked up by its place in the text, carries the colour of a JSON
        // number.
        QCOMPARE(view.colorAt(int(json.indexOf(u'1'))), Theme::textColorFor(&view, ThemeColor::orange));
        // Puts a known text on the clipboard, to show that copying with nothing selected leaves it
        // as it is.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        view.selectAll();
        view.copy();
        const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
        // Plain text must be the sole format. A second one with fonts and colours would carry the
        // view's styling into whatever it is pasted into.
        QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(copied->text(), json);
    }

    // A line too long to lay out in one turn is shown as several paragraphs: copied whole or in
    // part, it is the text as given, and its colours stay on their characters.
    void anOverLongLineIsShownInPiecesAndCopiedAsItIs()
    {
        using namespace CopyableTextContent;
        // The long line has 25,000 characters of words. The document gets extra breaks inside it,
        // and each check below asks whether these show through in colours, copies or selections.
        PlainTextCopyingTextView view;
        const QString json = QStringLiteral("{\n    \"a\": \"") + QStringLiteral("word ").repeated(5000) +
                             QStringLiteral("\",\n    \"b\": 12\n}");
        // Colours at the long line's end and on the line after it.
        const qsizetype tail = json.indexOf(u'"', 12) - 4;
        const qsizetype number = json.indexOf(u'1');
        // The runs have to follow each other without a gap from 0 to the end. With the digit 1 at
        // 25,024 and a text of 25,028 characters, they cover 25,008, 4, 12, 2 and 2 of them.
        view.setContent(json, {{0, tail, ThemeColor::label},
                               {tail, 4, ThemeColor::green},
                               {tail + 4, number - tail - 4, ThemeColor::label},
                               {number, 2, ThemeColor::orange},
                               {number + 2, json.size() - number - 2, ThemeColor::label}});
        view.resize(300, 200);
        view.show();
        QVERIFY(view.document()->blockCount() > 25'000 / longestShownLine);
        // A block's length includes its paragraph separator, hence the one extra.
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= longestShownLine + 1);
        // The places are offsets in the text as given, although the document has more characters
        // by now because of the breaks put in. The checks sit on both edges of each run, where a
        // shift by a single character would show.
        QCOMPARE(view.colorAt(int(tail - 1)), Theme::textColorFor(&view, ThemeColor::label));
        QCOMPARE(view.colorAt(int(tail)), Theme::textColorFor(&view, ThemeColor::green));
        QCOMPARE(view.colorAt(int(tail + 3)), Theme::textColorFor(&view, ThemeColor::green));
        QCOMPARE(view.colorAt(int(tail + 4)), Theme::textColorFor(&view, ThemeColor::label));
        QCOMPARE(view.colorAt(int(number + 1)), Theme::textColorFor(&view, ThemeColor::orange));

        view.selectAll();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), json);
        QTextCursor part(view.document());
        part.setPosition(3);
        // The character count includes the document's final separator, so subtracting four leaves
        // out the last three characters. With the three skipped at the start, six of the 25,028
        // are missing from the selection.
        part.setPosition(view.document()->characterCount() - 4, QTextCursor::KeepAnchor);
        view.setTextCursor(part);
        QCOMPARE(view.selectedPlainText(), json.sliced(3, json.size() - 6));
        // Only the place where the line was broken: nothing of the text.
        QTextBlock second = view.document()->findBlockByNumber(2);
        part.setPosition(second.position() - 1);
        part.setPosition(second.position(), QTextCursor::KeepAnchor);
        view.setTextCursor(part);
        // In the document one character is selected, so there is a selection and the result is not
        // nullopt. That character is a break the view added, so the text is empty.
        QCOMPARE(view.selectedPlainText(), std::optional<QString>(QString()));
    }

    // Short lines share paragraphs up to the same length, and still copy as lines; a text with
    // separators of its own is shown a paragraph per line and copies as given.
    void shortLinesShareParagraphsAndCopyAsLines()
    {
        using namespace CopyableTextContent;
        // Shown before it gets its text, and at a fixed size, so that the scroll bar can be
        // checked right after the content is set.
        PlainTextCopyingTextView view;
        view.resize(300, 200);
        view.show();
        QString lines;
        for (int n = 0; n < 5000; ++n)
            lines += QStringLiteral("line %1 of the answer\n").arg(n);
        view.setContent(lines, {});
        // The 5,000 lines come to 118,890 characters. Allowing no more paragraphs than this means
        // that they are, on average, at least half full; one paragraph for each line would be far
        // too many.
        QVERIFY(view.document()->blockCount() <= lines.size() / (longestShownLine / 2));
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            QVERIFY(block.length() <= longestShownLine + 1);
        // The scroll bar stands for the lines, not the paragraphs, before any is laid out.
        QVERIFY2(view.verticalScrollBar()->maximum() > 4900 && view.verticalScrollBar()->maximum() <= 5001,
                 qPrintable(QString::number(view.verticalScrollBar()->maximum())));
        // And again once a new width has the editor start over.
        view.resize(400, 200);
        QVERIFY2(view.verticalScrollBar()->maximum() > 4900 && view.verticalScrollBar()->maximum() <= 5001,
                 qPrintable(QString::number(view.verticalScrollBar()->maximum())));
        view.selectAll();
        QCOMPARE(view.selectedPlainText(), lines);
        QTextCursor part(view.document());
        part.setPosition(int(lines.indexOf(QStringLiteral("line 7 "))));
        part.setPosition(int(lines.indexOf(QStringLiteral("line 9 "))), QTextCursor::KeepAnchor);
        view.setTextCursor(part);
        QCOMPARE(view.selectedPlainText(), QStringLiteral("line 7 of the answer\nline 8 of the answer\n"));

        // A line separator of the text's own stays one.
        const QString own = QStringLiteral("a\nb\u2028c\nd");
        // The character U+2028 is also what a Qt document uses for a line break within a
        // paragraph. If this text were shown with shared paragraphs, its own separator could not
        // be told from a line end and would be copied as one.
        view.setContent(own, {});
        view.selectAll();
        QCOMPARE(view.selectedPlainText(), own);
    }

    // An output with Windows line ends, its text view taking the keyboard: the focus ring goes
    // round the box, in the margin beside the text, never over a letter; Ctrl+A, Ctrl+C copies
    // the output's exact characters, "\r\n" included, as the block's Copy button does. In both
    // schemes, rendered.
    void theOutputsRingLeavesItsTextAndItsCopyIsExact_data()
    {
        // The scheme is varied because the page is drawn differently in each; the geometry and the
        // copied text have to hold in both.
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void theOutputsRingLeavesItsTextAndItsCopyIsExact()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        // Restores the scheme when the function is left, also when a failed check returns early.
        const auto restore = qScopeGuard([this] { theme.setScheme(ColorScheme::light); });
        Run run = makeRun(QStringLiteral("Windows answer"), 1);
        // Has 53 characters, with two-character line ends, an empty line and no line end after the
        // last line. Each of these could be lost on the way through a text document, which keeps
        // one separator per line.
        run.output = QStringLiteral("Line one of the answer\r\nLine two\r\n\r\nLast line, no end");
        save(run);
        select(run.id);
        auto view = page();
        view->resize(720, 680);
        view->show();
        // A widget has the keyboard focus only in the active window, so the window is activated
        // before the text view is given the focus.
        QApplication::setActiveWindow(view.get());
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        auto *block = named<CopyableTextBlock>(*view, "outputBlock");
        QVERIFY(block);
        PlainTextCopyingTextView *text = block->textView();
        QTRY_VERIFY(text->toPlainText().startsWith(QStringLiteral("Line one")));
        // Gives the focus as the Tab key would, as for a reader who uses the keyboard.
        text->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(text->hasFocus());
        QCoreApplication::processEvents();

        // The ring's band (its line and the line inside it) lies outside the text view's box.
        QWidget *ring = nullptr;
        // The page may hold several rings. The one that counts is visible and belongs to the text
        // view or to a widget that contains it.
        for (QWidget *candidate : view->findChildren<QWidget *>(QStringLiteral("focusRing")))
            if (candidate->isVisible() &&
                (candidate->parentWidget() == text || candidate->parentWidget()->isAncestorOf(text)))
                ring = candidate;
        QVERIFY(ring);
        // Twice the ring's width, rounded up so that a fractional width cannot hide an overlap of
        // part of a pixel.
        const int band = int(std::ceil(2 * Theme::focusRingWidth));
        // Both rectangles are converted to the page's coordinates, since the ring and the text
        // view have different parents. The ring's rectangle is then reduced by the band on each
        // side, and the text view has to fit in what is left.
        const QRect inside =
            QRect(ring->mapTo(view.get(), QPoint(0, 0)), ring->size()).adjusted(band, band, -band, -band);
        const QRect textBox(text->mapTo(view.get(), QPoint(0, 0)), text->size());
        QVERIFY2(inside.contains(textBox), qPrintable(QStringLiteral("ring %1,%2 %3x%4, text %5,%6 %7x%8")
                                                          .arg(inside.x())
                                                          .arg(inside.y())
                                                          .arg(inside.width())
                                                          .arg(inside.height())
                                                          .arg(textBox.x())
                                                          .arg(textBox.y())
                                                          .arg(textBox.width())
                                                          .arg(textBox.height())));
        // The renderer draws both schemes: once per pair of rows.
        if (scheme == ColorScheme::light) {
            const auto shots = ScreenshotRenderer::render(*view, QStringLiteral("run-detail-output-focused"),
                                                          QSize(720, 680), theme);
            QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        }

        // Emptied first, so that what is compared below must come from the key presses.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), run.output);
        // Part of it, from inside the first line to inside the last.
        QTextCursor part(text->document());
        // Starts after "Line " in the first line and ends three characters before the end of the
        // last. That leaves out 5 + 3 = 8 of the 53 characters, and the 45 between them must
        // include the line ends as they were given.
        part.setPosition(5);
        part.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        part.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
        text->setTextCursor(part);
        QCOMPARE(text->selectedPlainText(), run.output.sliced(5, run.output.size() - 8));
        // The block's own Copy button agrees.
        QGuiApplication::clipboard()->clear();
        named<QAbstractButton>(*view, "outputCopyButton")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), run.output);
    }

    // Follows a block's height from the estimate made before it is shown, through the measured
    // layout, to the limit set by maxRows, and then checks what the copy button and the error
    // block do with long text.
    void blocksSizeThemselvesFromTheirText()
    {
        CopyableTextBlock::Options options;
        options.title = QStringLiteral("Request");
        options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        options.font.setPixelSize(11);
        options.maxRows = 25;
        const double line = CopyableTextContent::lineHeight(options.font);
        // Nine lines with an end and one without make ten rows.
        CopyableTextBlock block(options, QStringLiteral("line\n").repeated(9) + QStringLiteral("line"),
                                fixture->announcer);
        // Not shown and not laid out yet: the height comes from the number of lines alone.
        QCOMPARE(block.visibleTextHeight(), 10 * line);
        block.resize(500, 600);
        block.show();
        QTRY_VERIFY(block.measuredTextHeight() > 0);
        // Once measured, the laid-out height is used, kept between one row and 25 rows and rounded
        // up to whole pixels so that the last row is not cut.
        QCOMPARE(block.visibleTextHeight(),
                 std::ceil(std::min(25 * line, std::max(block.measuredTextHeight(), line))));
        // A box sized to its text shows it all, with no scroll bar.
        QTRY_COMPARE(block.textView()->height(), int(block.visibleTextHeight()));
        QCOMPARE(block.textView()->verticalScrollBar()->maximum(), 0);
        // A hundred line ends make 101 rows with the empty last one, well past the limit, so the
        // height stops at 25 rows and the rest is reached by scrolling.
        block.setText(QStringLiteral("line\n").repeated(100));
        QTRY_COMPARE(block.visibleTextHeight(), 25 * line);
        QVERIFY(block.textView()->verticalScrollBar()->maximum() > 0);
        // A box of one row has no slack: if it were a pixel too low, a short command would get a
        // scroll bar.
        options.maxRows = 1;
        CopyableTextBlock command(options, QStringLiteral("codex resume 0199a5c2"), fixture->announcer);
        command.resize(500, 100);
        command.show();
        QTRY_VERIFY(command.measuredTextHeight() > 0);
        QCOMPARE(command.textView()->verticalScrollBar()->maximum(), 0);
        options.maxRows = 25;
        // The copy button copies the full text, whatever the preview shows.
        options.allowsPreviewTruncation = true;
        // A single line of 300,000 characters, so the preview is cut by length; there is no line
        // end to cut at.
        const QString longText = QString(300'000, u'x');
        CopyableTextBlock cut(options, longText, fixture->announcer);
        QVERIFY(cut.content().shownText.endsWith(CopyableTextContent::truncationNotice()));
        QCOMPARE(cut.copyButton()->accessibleName(), QStringLiteral("Copy Request"));
        cut.copyButton()->click();
        // The size is enough to tell the full text from the preview, which is shorter and ends
        // with the notice.
        QCOMPARE(QGuiApplication::clipboard()->text().size(), longText.size());
        QCOMPARE(fixture->announcer.announcements.last(), QStringLiteral("Copied Request"));

        const QFont errorFont = options.font;
        // Declared before the block that uses it, so it is destroyed after it.
        QThreadPool layoutPool;
        // Twenty rows, of which the error block shows eight and leaves the rest to scrolling.
        SelectableErrorTextBlock error(QStringLiteral("x\n").repeated(19) + u'x', errorFont, layoutPool);
        QCOMPARE(error.errorBlockHeight(), std::ceil(8 * CopyableTextContent::lineHeight(errorFont)));
    }

    // A failure's whole stderr (megabytes) is laid out on the pool: the block shows its first part
    // at once, then the whole text in its place, which a copy of all of it gives exactly.
    void aLongErrorIsPreparedOffTheGuiThread()
    {
        // The whole text has 160,000 lines of 33 characters, about 5.3 million. The character
        // outside ASCII in each line makes sure that counting characters and counting bytes give
        // different results.
        QThreadPool layoutPool;
        const QString whole = QStringLiteral("  at frame of a long traceback \u9519\n").repeated(160'000);
        const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        SelectableErrorTextBlock error(whole, font, layoutPool);
        // Right after construction the layout from the pool cannot have been taken over, as no
        // events have run since.
        QVERIFY(!error.showsWholeText());
        QVERIFY(error.textView()->document()->characterCount() <= CopyableTextContent::longestShownLine + 1);
        QVERIFY(whole.startsWith(error.textView()->toPlainText()));
        // The height is at its limit of eight rows already, so the box does not jump when the
        // whole text takes the place of the first part.
        QCOMPARE(error.errorBlockHeight(), std::ceil(8 * CopyableTextContent::lineHeight(font)));
        // A generous limit: laying out several megabytes may take long on a slow machine. The wait
        // ends as soon as the text is there.
        QTRY_VERIFY_WITH_TIMEOUT(error.showsWholeText(), 120000);
        QCOMPARE(error.textView()->toPlainText(), whole);
        error.textView()->selectAll();
        QCOMPARE(error.textView()->selectedPlainText(), std::optional<QString>(whole));

        // A short one is shown whole at once, as before.
        SelectableErrorTextBlock shortOne(QStringLiteral("Invalid API key"), font, layoutPool);
        QVERIFY(shortOne.showsWholeText());
        QCOMPARE(shortOne.textView()->toPlainText(), QStringLiteral("Invalid API key"));
    }

    // A long response shows its first part as it came, without being read as JSON; "Show all" shows
    // the whole, pretty-printed, and the copy is the pretty form in both.
    void aLongTextShowsItsFirstPartUntilShowAll()
    {
        // Goes through the states of one block in order: the first part, a copy made from it, the
        // whole text after "Show All", a short text, and a new text that arrives while the whole
        // is being prepared.
        CopyableTextBlock::Options options;
        options.title = QString::fromLatin1(CopyableTextBlock::rawResponseTitle);
        options.font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        options.maxRows = 25;
        options.allowsPreviewTruncation = true;
        options.renderMode = CopyableTextContent::RenderMode::jsonIfValid;
        // The pretty form of a long text is made on this pool. cleanup() drains the pool after the
        // test, when the block is already gone.
        options.pool = pool.get();
        QString json = QStringLiteral("{\"items\":[");
        // Adds items until the text has at least 200,000 characters. The last item, added below
        // without a comma, makes the JSON valid.
        for (int n = 0; json.size() < 200'000; ++n)
            json += QStringLiteral("{\"id\":%1,\"name\":\"item %1\"},").arg(n);
        json += QStringLiteral("{\"id\":-1}]}");
        const QString pretty = *CopyableTextContent::prettyPrintedJSON(json);

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *block = new CopyableTextBlock(options, json, fixture->announcer, nullptr, &window);
        layout->addWidget(block);
        window.resize(800, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAbstractButton *showAll = block->showAllButton();
        QVERIFY(showAll->isVisible());
        QCOMPARE(showAll->accessibleName(), QStringLiteral("Show all of Raw Response"));
        QCOMPARE(showAll->text(), QStringLiteral("Show All"));
        const auto shots = ScreenshotRenderer::render(window, QStringLiteral("raw-response-first-part"),
                                                      QSize(1100, 680), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(window).isEmpty());
        const QString first = block->textView()->toPlainText();
        // The beginning is the stored text character for character. The pretty form would already
        // differ at its second character, which is a line end.
        QVERIFY(first.startsWith(json.left(1000)));
        QVERIFY(first.endsWith(CopyableTextContent::truncationNotice().trimmed()));
        QVERIFY(first.size() < json.size());
        QGuiApplication::clipboard()->clear();
        block->copyButton()->click();
        // The pretty form is made on the pool: the click returns before it is copied.
        QVERIFY(!block->copyButton()->isCopied());
        // The copy is the pretty form although the raw text is on view. It arrives later, and the
        // button reports success when it has, not at the click.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), pretty);
        QTRY_VERIFY(block->copyButton()->isCopied());

        showAll->setFocus();
        // Pressed from the keyboard, because the button disappears afterwards: the focus it held
        // has to move to the text view and not be lost.
        QTest::keyClick(showAll, Qt::Key_Space);
        QTRY_COMPARE(block->textView()->toPlainText(), pretty);
        QVERIFY(!showAll->isVisible());
        QVERIFY(block->textView()->hasFocus());
        QGuiApplication::clipboard()->clear();
        block->copyButton()->click();
        // No waiting this time. The pretty form exists since the whole was shown, so the click
        // copies it at once.
        QCOMPARE(QGuiApplication::clipboard()->text(), pretty);
        // The whole, made off this thread, is the view's own text: in its font, selected and copied
        // as plain text.
        PlainTextCopyingTextView *text = block->textView();
        // The document was laid out elsewhere and then put into the view. If its font were not the
        // view's, the text would look and measure differently from other text in the same view.
        QCOMPARE(text->document()->defaultFont(), text->font());
        text->selectAll();
        text->copy();
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->formats(),
                 QStringList{QStringLiteral("text/plain")});
        QCOMPARE(QGuiApplication::clipboard()->text(), pretty);

        // A short text has no first part.
        block->setText(QStringLiteral("{\"a\": 1}"));
        QVERIFY(!showAll->isVisible());

        // A new text given while the whole is prepared wins over it.
        block->setText(json);
        QVERIFY(showAll->isVisible());
        showAll->click();
        // Replaces the text right after the click, while the pool may still be preparing the long
        // one.
        block->setText(QStringLiteral("{\"b\": 2}"));
        // Lets the outdated preparation finish and delivers its result now, so that it has its
        // chance to overwrite the new text before the checks.
        pool->waitForDone();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(text->toPlainText(), QStringLiteral("{\n    \"b\": 2\n}"));
        QVERIFY(!block->content().isFirstPart);
    }

    // The box stops growing at its limit, so a long text is laid out only as far as the limit for
    // its height; the editor lays out only what it shows (and a screen's worth at the end, for
    // its scroll bar).
    void aLongTextIsMeasuredOnlyAsFarAsItsBoxReaches()
    {
        PlainTextCopyingTextView view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        double reported = 0;
        // Heights matter up to 100 pixels here; measuring may stop once that is reached.
        view.setOnHeightChange([&reported](double height) { reported = height; }, 100);
        view.setContent(QStringLiteral("a line of the answer\n").repeated(20'000), {});
        const double height = view.measuredContentHeight();
        // Laid out a paragraph at a time: past the limit by at most the paragraph that reached it.
        const QTextBlock first = view.document()->firstBlock();
        // The lower bound shows that measuring went as far as the limit. The upper bound allows
        // for the one paragraph that crossed it, and 20,000 lines laid out in full would be far
        // beyond that.
        QVERIFY2(height >= 100 && height <= 100 + first.layout()->boundingRect().height(),
                 qPrintable(QString::number(height)));
        // The callback comes in a later turn of the event loop and has to give the same height as
        // the direct question.
        QTRY_COMPARE(reported, height);
        // Nor later: no layout walks on through the text by itself in the turns that follow.
        bool turnsTaken = false;
        // The inner timer is started when the outer one fires, so the flag is set after at least
        // two more turns of the event loop. A layout that continued by itself in small steps would
        // have moved on by then.
        QTimer::singleShot(0, &view, [&view, &turnsTaken] {
            QTimer::singleShot(0, &view, [&turnsTaken] { turnsTaken = true; });
        });
        QTRY_VERIFY(turnsTaken);
        const QTextBlock middle = view.document()->findBlockByNumber(view.document()->blockCount() / 2);
        QVERIFY(middle.blockNumber() > 2);
        // A paragraph that has not been laid out has no lines. The middle one is far from the top
        // and from the end, the two places the editor does lay out.
        QCOMPARE(middle.layout()->lineCount(), 0);
    }

    // A tile takes the shown value and the value to copy separately. If the second is blank there
    // is no button; otherwise it is copied with its spaces, although the tile shows "abc" without
    // them.
    void tilesCopyTheirValueUntrimmed()
    {
        RunMetricTile none(QStringLiteral("Session ID"), QStringLiteral("—"), QStringLiteral(" \n"),
                           fixture->announcer);
        QVERIFY(!none.copyButton());
        RunMetricTile tile(QStringLiteral("Session ID"), QStringLiteral("abc"), QStringLiteral("  abc "),
                           fixture->announcer);
        QVERIFY(tile.copyButton());
        tile.copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("  abc "));
        // Unlike a text block, which announces its title with the copy, the tile just says
        // "Copied", and the button takes that as its name too.
        QCOMPARE(fixture->announcer.announcements.last(), QStringLiteral("Copied"));
        QCOMPARE(tile.copyButton()->accessibleName(), QStringLiteral("Copied"));
    }

    // Counts how often the card asks for its content and which states it reports, first with
    // animation and then with reduced motion.
    void cardsBuildContentOnlyWhileOpenAndAnimate()
    {
        int built = 0;
        QList<bool> reported;
        // A Motion of its own, with animation on, because the one shared by the tests has it
        // reduced.
        Motion animated;
        RunDisclosureSectionCard card(
            QStringLiteral("doc.text"), ThemeColor::blue, false, [&](bool open) { reported.append(open); },
            QStringLiteral("Input"), QStringLiteral("The input provided to this prompt."),
            [&](QWidget *parent) {
                ++built;
                return new QLabel(QStringLiteral("content"), parent);
            },
            &animated);
        card.show();
        // Showing a closed card is not enough to have its content made.
        QCOMPARE(built, 0);
        QCOMPARE(Accessibility::value(card.headerButton()), QStringLiteral("Collapsed"));
        QCOMPARE(card.headerButton()->accessibleDescription(), QStringLiteral("Expand Input"));
        QCOMPARE(card.chevronSymbol(), QStringLiteral("chevron.down"));
        // Opened by key press on the header, so the keyboard path is covered as well.
        QTest::keyClick(card.headerButton(), Qt::Key_Return);
        QCOMPARE(built, 1);
        QCOMPARE(reported, QList<bool>{true});
        QVERIFY(card.runningAnimation());
        QCOMPARE(card.runningAnimation()->duration(), 160);
        QCOMPARE(Accessibility::value(card.headerButton()), QStringLiteral("Expanded"));
        // Assistive tools get the state from the accessible interface, so it has to agree with the
        // text value checked above.
        QVERIFY(QAccessible::queryAccessibleInterface(card.headerButton())->state().expanded);
        QCOMPARE(card.headerButton()->accessibleDescription(), QStringLiteral("Collapse Input"));
        QCOMPARE(card.chevronSymbol(), QStringLiteral("chevron.up"));
        QTRY_VERIFY(!card.runningAnimation());
        card.toggleExpanded();
        // The content stays while the card closes and is dropped when the animation is over, hence
        // the wait.
        QTRY_VERIFY(!card.content());

        // Changed while the card exists: the next toggle has to respect it and finish without an
        // animation.
        animated.setReduceMotion(true);
        card.toggleExpanded();
        QVERIFY(!card.runningAnimation());
        QVERIFY(card.content());
        // The content was dropped on closing, so opening the card again asks for it a second time.
        QCOMPARE(built, 2);
    }

    // Uses a pool that the test can hold up, to place a hide and a show exactly between the
    // request for a decode and its result.
    void aThumbnailHiddenDuringItsDecodeDropsIt()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("big.png"));
        // Twice as wide as high and larger than the thumbnail's limit, so the scaled size shows
        // both the limit and the kept proportions.
        QImage image(1200, 600, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(path));
        // The cache is shared by the whole process. A leftover entry would make the decode
        // unnecessary.
        RunArtifactThumbnailCache::shared().clear();

        // Only the test starts the pool's task, so the decode waits while the view comes and goes.
        QThreadPool held;
        held.setMaxThreadCount(1);
        QSemaphore gate;
        // Takes the pool's single thread and waits on a semaphore that has nothing to give, so the
        // decode queued after it cannot start until release().
        held.start([&gate] { gate.acquire(); });
        RunArtifactThumbnailView view(path, held);
        view.show();
        QVERIFY(view.isLoading());
        view.hide();
        view.show();
        // Showing the view again while a decode is pending does not ask for a second one.
        QCOMPARE(view.decodeCount(), 1);
        // Set up before the gate opens, so the signal cannot be missed.
        QSignalSpy finished(&view, &RunArtifactThumbnailView::loadFinished);
        gate.release();
        QVERIFY(finished.wait());
        // The result belongs to the appearance that ended with the hide. It is neither shown nor
        // put in the cache, and the view keeps its spinner.
        QVERIFY(!view.thumbnail());
        QVERIFY(!RunArtifactThumbnailCache::shared().image(
            RunArtifactPresentation::artifactThumbnailCacheKey(path)));
        QVERIFY(view.findChild<ActivityIndicator *>()->isVisible());
        // The next appearance decodes again, and the thumbnail is cached, at most 360 pixels.
        view.hide();
        view.show();
        QCOMPARE(view.decodeCount(), 2);
        QVERIFY(finished.wait());
        QVERIFY(view.thumbnail());
        // The longer side is brought down to 360 and the other follows: 1200 x 600 becomes 360 x
        // 180.
        QCOMPARE(view.thumbnail()->size(), QSize(360, 180));
        view.hide();
        view.show();
        // The count stays at 2: this appearance needs no decode.
        QCOMPARE(view.decodeCount(), 2);
        QVERIFY(view.thumbnail());
        // A rewritten file has a new key: a new decode.
        image = QImage(200, 400, QImage::Format_RGB32);
        image.fill(Qt::darkMagenta);
        QVERIFY(image.save(path));
        view.hide();
        view.show();
        QCOMPARE(view.decodeCount(), 3);
        QVERIFY(finished.wait());
        QCOMPARE(view.thumbnail()->size(), QSize(180, 360));
    }

    // The detail column of the smallest window: every text whole or cut with an ellipsis, nothing
    // cut off at the right edge, nothing drawn over anything else.
    void theSmallestWindowsDetailColumnFitsThePage()
    {
        // The texts are long on purpose. The error holds a path without a space in it, which gives
        // the page no easy place to break the line.
        Run failed =
            makeRun(QStringLiteral("Summarize every quarterly report in the inbox"), 3, RunStatus::failed);
        failed.model = QStringLiteral("claude-sonnet-4-5-20250929");
        failed.durationMs = 1234567;
        failed.totalTokens = 1842000;
        failed.sessionId = QStringLiteral("0199a5c2-77f1-7d33-a8e1-000000000010");
        failed.triggerType = RunOrigin::automated;
        failed.triggerID = UuidText::generate();
        failed.triggerNameSnapshot = QStringLiteral("Quarterly reports from the finance inbox");
        failed.errorMessage = QStringLiteral(
            "claude exited with status 1: Invalid API key \u00B7 Please run /login --profile=/home/someone/"
            "projects/finance/quarterly-reports/2026/summaries");
        failed.aiProfileSnapshot = profileJson(AIBackend::claudeCLI);
        Run cancelled = makeRun(QStringLiteral("Translate"), 4, RunStatus::cancelled);
        cancelled.model = QStringLiteral("gemini-2.5-pro");
        cancelled.triggerType = RunOrigin::chained;
        cancelled.triggerNameSnapshot = QStringLiteral("Summarize every quarterly report in the inbox");
        for (const Run &run : {failed, cancelled})
            save(run);
        // The window's width less the sidebar's, the list's and the two dividers.
        const QSize column(1100 - 240 - 400 - 2, 680);
        for (const Run &run : {failed, cancelled}) {
            select(run.id);
            auto view = page();
            view->resize(column);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view.get()));
            QCoreApplication::processEvents();
            auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("runDetailScroll"));
            // A text that ends with an ellipsis passes this check; one that is cut off without a
            // sign does not.
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(*view));
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*view));
            // The model's name reads whole, on more lines where it must.
            auto *modelTile = view->findChild<QWidget *>(QStringLiteral("modelTile"));
            QVERIFY(modelTile);
            // Stricter than the check of the page: within this tile a text may not be shortened at
            // all.
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::cutTexts(*modelTile));
            // The content is no wider than the view port, so there is nothing to scroll to
            // sideways.
            QVERIFY(scroll->widget()->width() <= scroll->viewport()->width());
            const QString name = run.status == RunStatus::failed
                                     ? QStringLiteral("smallest-window-run-detail-failed")
                                     : QStringLiteral("smallest-window-run-detail-chained");
            const auto shots = ScreenshotRenderer::render(*view, name, column, theme);
            QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        }
    }

    // Fills one run with everything the page can show for a success, and adds a child for the
    // lineage, four kinds of artifacts and a failed run. The pages are then rendered, and their
    // symbols and text positions are checked.
    void rendersThePageInLightAndDark()
    {
        QTemporaryDir folder;
        const QString imagePath = folder.filePath(QStringLiteral("chart.png"));
        QImage chart(640, 360, QImage::Format_RGB32);
        chart.fill(QColor(0x2f, 0x80, 0xed));
        // A real picture on disk, because the artifact's thumbnail is decoded from it.
        QVERIFY(chart.save(imagePath));

        Run root = makeRun(QStringLiteral("Summarize quarterly report"), 1);
        root.promptID = UuidText::generate();
        root.totalTokens = 18420;
        root.sessionId = QStringLiteral("0199a5c2-77f1-7d33-a8e1-000000000010");
        // Together with the session ID above, the codex profile gives the page the command to
        // resume that is checked further down.
        root.aiProfileSnapshot = profileJson(AIBackend::codexCLI);
        root.inputSummary = QStringLiteral("report.pdf");
        root.inputSnapshot = QByteArray("[]");
        root.requestSnapshot = QStringLiteral("codex exec --json --model gpt-5-codex -");
        root.parsedTextOutput =
            QStringLiteral("Revenue grew 12% quarter over quarter.\n\n- Costs fell 3%\n- Margin 41%\n");
        root.rawJsonResult =
            QStringLiteral("{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\","
                           "\"text\":\"Revenue grew 12%\"},\"count\":3,\"done\":true}");
        root.outputFilePath = folder.filePath(QStringLiteral("out/Summarize quarterly report 2026-04-15.md"));
        Run child = makeRun(QStringLiteral("Translate summary"), 2);
        child.parentRunId = child.rootRunId = root.id;
        child.chainDepth = 1;
        child.triggerType = RunOrigin::chained;
        Run failed = makeRun(QStringLiteral("Draft release notes"), 3, RunStatus::failed);
        failed.errorMessage =
            QStringLiteral("claude exited with status 1: Invalid API key \u00B7 Please run /login");
        failed.aiProfileSnapshot = profileJson(AIBackend::claudeCLI);
        for (const Run &run : {root, child, failed})
            save(run);
        const RunArtifactRepository artifacts(library->pool());
        // Stores an artifact of the root run. The time follows from the kind's number, so
        // artifacts of different kinds get different times and their order does not depend on
        // chance.
        const auto add = [&](RunArtifactKind kind, const QString &name, std::optional<QString> path,
                             std::optional<QString> type, qint64 size, std::optional<QString> metadata) {
            RunArtifact value;
            value.id = UuidText::generate();
            value.runID = root.id;
            value.kind = kind;
            value.displayName = name;
            value.storedPath = path;
            value.contentType = type;
            value.sizeBytes = size;
            value.sourceProvider = QStringLiteral("openai");
            value.sourceType = QStringLiteral("tool_output");
            value.metadataJson = metadata;
            value.createdAt = at(int(kind) + 1);
            QVERIFY(artifacts.saveArtifact(value));
        };
        add(RunArtifactKind::image, QStringLiteral("chart.png"), imagePath, QStringLiteral("image/png"),
            QFileInfo(imagePath).size(), std::nullopt);
        // This file is never written: its card has a path with nothing behind it, next to the
        // picture that does exist.
        add(RunArtifactKind::file, QStringLiteral("figures.csv"),
            folder.filePath(QStringLiteral("figures.csv")), QStringLiteral("text/csv"), 2048, std::nullopt);
        // No path, type or size, which covers a card that has just a name to show.
        add(RunArtifactKind::logs, QStringLiteral("tool.log"), std::nullopt, std::nullopt, 0, std::nullopt);
        // A citation has no file. Its address is in the metadata.
        add(RunArtifactKind::citation, QStringLiteral("Quarterly filing"), std::nullopt, std::nullopt, 0,
            QStringLiteral("{\"url\": \"https://example.org/filing\"}"));

        select(root.id);
        auto view = page();
        // Both cards are opened through the controller, and setRun() then builds the page with
        // their contents, so that these appear in the images too.
        view->controller().setInputExpanded(true);
        view->controller().setTechnicalExpanded(true);
        view->setRun(*history->selectedRun());
        QCOMPARE(view->findChild<RunArtifactsView *>()->cards().size(), 4);
        QVERIFY(named<CopyableTextBlock>(*view, "resumeBlock"));
        // Tall enough to render the page with both cards open in one image.
        view->resize(860, 2300);
        view->show();
        // The thumbnail is decoded on the pool. Rendering before it is there would give an image
        // with a spinner in its place.
        QTRY_VERIFY(view->findChild<RunArtifactThumbnailView *>()->thumbnail());
        const auto shots = ScreenshotRenderer::render(*view, QStringLiteral("run-detail-succeeded"),
                                                      QSize(860, 2300), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        // Each symbol name used on the page must lead to a drawing; an unknown name would leave a
        // gap that is easy to miss in an image.
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*view).isEmpty());
        // Drawn where it is at 125 % and 200 % display scale, so that a click lands on what it shows.
        for (const qreal ratio : {1.25, 2.0}) {
            const QStringList moved = textsMovedByScale(*view, ratio);
            QVERIFY2(moved.isEmpty(), qPrintable(moved.join(u'\n')));
        }

        select(failed.id);
        auto failedView = page();
        // The failed run has a claude profile and no session, so the page explains why it cannot
        // be resumed.
        QVERIFY(named<QWidget>(*failedView, "resumeReason"));
        const auto failedShots = ScreenshotRenderer::render(*failedView, QStringLiteral("run-detail-failed"),
                                                            QSize(860, 900), theme);
        QVERIFY(!failedShots.light.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*failedView).isEmpty());
    }
};

// Provides main() with a QApplication and runs the slots above. The generated code is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(tst_RunDetailView)
#include "tst_RunDetailView.moc"
