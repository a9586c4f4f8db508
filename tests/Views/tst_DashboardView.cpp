// The dashboard screen offscreen over a real library: its arrangement at the widths that change
// it, its accessible texts, keyboard use of its two controls, the charts' mapping and the PNGs.
#include "AccessibleTree.h"
#include "DashboardScreenFixture.h"
#include "ScreenParts.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Dashboard/CardBackground.h"
#include "Views/Dashboard/ChipButton.h"
#include "Views/Dashboard/CompactMetricCard.h"
#include "Views/Dashboard/DashboardView.h"
#include "Views/Dashboard/HeroMetricCard.h"
#include "Views/Dashboard/MetricPicker.h"
#include "Views/Dashboard/MiniBarChart.h"
#include "Views/Dashboard/ProgressRing.h"
#include "Views/Dashboard/RecentRunsPanel.h"
#include "Views/Dashboard/SparklineChart.h"
#include "Views/Dashboard/SummaryStat.h"
#include "Views/Dashboard/UsageLineChart.h"
#include "Views/Dashboard/UsageOverviewPanel.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/DashboardPalette.h"
#include "Views/Style/Theme.h"
#include "support/LayoutAudit.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// The spy counts signals only from its own creation, so call this right after the change that sets
// off a computation and before the event loop runs again. A computation that has already finished
// is missed, and the wait ends in false after 10 seconds.
bool awaitFigures(DashboardView &view)
{
    QSignalSpy finished(&view.model(), &DashboardViewModel::computationFinished);
    return finished.wait(10000);
}

// Shows the view and waits until it is exposed and its first figures have landed.
bool showAndAwaitFigures(DashboardView &view)
{
    // The spy is made before show() because the first computation may finish while the window is
    // still waiting to be exposed.
    QSignalSpy finished(&view.model(), &DashboardViewModel::computationFinished);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    // If the signal came during the exposure wait, a plain wait() would look for a second one and
    // time out, so the signals already recorded are checked first.
    return !finished.isEmpty() || finished.wait(10000);
}

// Reads the text as an assistive tool would, through the widget's accessible interface and not its
// own getters. A widget without an interface gives an empty string, so a comparison with an
// expected text fails and nothing crashes.
QString accessibleValue(QWidget *widget)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(QAccessible::Value) : QString();
}

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(QAccessible::Name) : QString();
}

// Resizes the view so that its grids are laid out for content width `width`.
void setContentWidth(DashboardView &view, int width)
{
    // The view is wider than its content, and that difference may itself change with a resize, so
    // the correction is repeated up to three times. With a view of 748 and a content width of 690,
    // asking for 700 resizes the view to 758. A width that is not reached is not reported: the
    // caller has to compare contentWidth() itself.
    for (int attempt = 0; attempt < 3 && view.contentWidth() != width; ++attempt) {
        view.resize(view.width() + width - view.contentWidth(), view.height());
        QCoreApplication::processEvents();
    }
}

// Whether the pixel at `point` of the widget's image is close to `colour`.
bool pixelNear(const QImage &image, const QPointF &point, const QColor &colour)
{
    // The point is rounded to the nearest whole pixel and has to lie inside the image.
    const QColor pixel = image.pixelColor(point.toPoint());
    // Each colour channel may differ by up to 39, which leaves room for antialiasing at the edge
    // of a dot or line. The alpha test keeps a nearly transparent pixel from counting as a match.
    return qAbs(pixel.red() - colour.red()) < 40 && qAbs(pixel.green() - colour.green()) < 40 &&
           qAbs(pixel.blue() - colour.blue()) < 40 && pixel.alpha() > 200;
}

// A library with runs on several of the 14 days in every status, three backends, and enabled and
// paused triggers.
void fill(DashboardScreenFixture &f)
{
    // Each profile has a different backend, which is what the providers card counts: "3 providers
    // in use". Two enabled triggers and one paused give its neighbour "2 enabled, 1 paused".
    f.library.addProfile(QStringLiteral("Claude"), AIBackend::claudeCLI);
    f.library.addProfile(QStringLiteral("Gemini"), AIBackend::geminiCLI);
    f.library.addProfile(QStringLiteral("Local API"), AIBackend::openAICompatibleAPI);
    f.library.addTrigger(QStringLiteral("Inbox"), true, QStringLiteral("~/Inbox"));
    f.library.addTrigger(QStringLiteral("Receipts"), true, QStringLiteral("~/Documents/Receipts"));
    f.library.addTrigger(QStringLiteral("Old drafts"), false, QStringLiteral("~/Drafts"));
    // Eight statuses are dealt out in turn to the 16 runs below, so each place in the list is used
    // twice: 8 succeeded and 2 each of failed, timeout, skipped and cancelled. With the cancelled
    // automated run that makes 17 completed runs, and 8 / 17 gives the 47% the tests expect.
    // Changing either list changes that figure.
    const QList<RunStatus> statuses{RunStatus::succeeded, RunStatus::failed,    RunStatus::succeeded,
                                    RunStatus::timeout,   RunStatus::succeeded, RunStatus::skipped,
                                    RunStatus::cancelled, RunStatus::succeeded};
    // One entry per run, 16 in all. With the three runs added after the loop the library holds 19,
    // the total that several tests compare with. No entry goes back further than 12 days, so every
    // run falls inside the 14 days of the usage chart.
    const QList<int> daysAgo{12, 12, 10, 9, 7, 7, 7, 5, 4, 3, 3, 2, 1, 1, 1, 0};
    for (int i = 0; i < daysAgo.size(); ++i) {
        DashboardLibrary::RunSpec spec;
        // Each run also starts ten minutes further back than the one before it in the list, so
        // runs of the same day have different start times. The last one (i = 15, today) started
        // 160 minutes ago, which leaves the three runs added below as the newest.
        spec.startedAt = f.clock.now().addDays(-daysAgo.at(i)).addSecs(-600 * (i + 1));
        spec.status = statuses.at(i % statuses.size());
        spec.durationMs = 20000 + 41000 * (i % 5);
        spec.totalTokens = 800 + 1700 * (i % 4);
        // Every third run uses the marketing prompt and the others use researchPrompts.at(1) or
        // at(2), so that list needs at least three entries. The title follows the same choice as
        // the ID.
        spec.promptID = i % 3 == 0 ? f.library.marketingPrompt.id : f.library.researchPrompts.at(i % 3).id;
        spec.title = i % 3 == 0 ? f.library.marketingPrompt.name : f.library.researchPrompts.at(i % 3).name;
        f.library.addRun(spec);
    }
    DashboardLibrary::RunSpec automated;
    // This run and the next two started 240, 120 and 30 seconds ago and so head the recent runs.
    // They also raise today's count from 1 to 4, the largest day in the chart.
    automated.startedAt = f.clock.now().addSecs(-240);
    automated.status = RunStatus::cancelled;
    automated.origin = RunOrigin::automated;
    // The row of an automated run shows the trigger's name where a run started by hand says
    // "Manual".
    automated.triggerName = QStringLiteral("Inbox");
    automated.title = QStringLiteral("Sort incoming invoices");
    f.library.addRun(automated);
    DashboardLibrary::RunSpec chained;
    chained.startedAt = f.clock.now().addSecs(-120);
    chained.status = RunStatus::running;
    chained.origin = RunOrigin::chained;
    // A run that is still going has no duration yet. The queued run below has no token count
    // either, so the totals also meet runs with absent values.
    chained.durationMs = std::nullopt;
    chained.title = QStringLiteral("Draft the follow-up email from the meeting notes");
    f.library.addRun(chained);
    DashboardLibrary::RunSpec queued;
    queued.startedAt = f.clock.now().addSecs(-30);
    queued.status = RunStatus::queued;
    queued.durationMs = std::nullopt;
    queued.totalTokens = std::nullopt;
    queued.title = QStringLiteral("Translate the release notes");
    f.library.addRun(queued);
}

} // namespace

// Every test builds its own fixture and declares it before the view, so that the view is destroyed
// first and never outlives the sources it reads. Only the theme is shared between the tests, so a
// test that changes a setting of it must use a Theme of its own or put the setting back.
class tst_DashboardView : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase()
    {
        // The expected texts hold dates and numbers in their US English form, such as "Apr 1" and
        // "1.4", so they must not depend on the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        theme.setScheme(ColorScheme::light);
    }

    // The widths are those of the content, not of the window. The last three columns are the hero
    // cards per row, the compact cards per row and whether the two panels share a row. Both grids
    // gain a column between 701 and 736, and the panels come side by side from 961 on, so 960 and
    // 961 differ in that value alone.
    void arrangementFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("hero");
        QTest::addColumn<int>("compact");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("200") << 200 << 1 << 2 << false;
        QTest::newRow("499") << 499 << 2 << 4 << false;
        QTest::newRow("700") << 700 << 2 << 5 << false;
        QTest::newRow("701") << 701 << 2 << 5 << false;
        QTest::newRow("736") << 736 << 3 << 6 << false;
        QTest::newRow("960") << 960 << 3 << 6 << false;
        QTest::newRow("961") << 961 << 3 << 6 << true;
        QTest::newRow("1000") << 1000 << 3 << 6 << true;
    }
    // The page is a tab stop of its own (the arrow keys scroll it): it shows a ring while it holds
    // the keyboard, and none while one of its controls does.
    void thePageShowsItHoldsTheKeyboard()
    {
        DashboardScreenFixture f;
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(900, 600);
        QVERIFY(showAndAwaitFigures(view));
        // Keyboard focus goes only to a widget in the active window, so the window is activated
        // and waited for before the focus is set.
        view.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(view.hasFocus());
        // Only direct children are searched, so a ring of the same name deeper in the page cannot
        // be taken for the page's own.
        auto *ring = view.findChild<QWidget *>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly);
        QVERIFY(ring);
        QVERIFY(ring->isVisible());
        QCOMPARE(ring->geometry(), view.rect());
        // Tab has to move the focus to a control inside the page and not out of it. The ring must
        // then disappear although the focus is still within the view.
        QTest::keyClick(&view, Qt::Key_Tab);
        QTRY_VERIFY(!view.hasFocus());
        QVERIFY(view.isAncestorOf(QApplication::focusWidget()));
        QVERIFY(!ring->isVisible());
    }

    void arrangementFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, hero);
        QFETCH(int, compact);
        QFETCH(bool, sideBySide);
        DashboardScreenFixture f;
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        // The first guess adds the 24 pixel margin on each side. setContentWidth then corrects
        // whatever difference is left.
        view.resize(width + 48, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        setContentWidth(view, width);
        QCOMPARE(view.contentWidth(), width);
        QCOMPARE(view.heroColumnCount(), hero);
        QCOMPARE(view.compactColumnCount(), compact);
        QCOMPARE(view.panelsSideBySide(), sideBySide);
        QCoreApplication::processEvents();

        // The cards really stand in that many columns, spaced 14 and 12 apart.
        QSet<int> heroColumns;
        // Cards of one column share their x, so the number of different x values is the number of
        // columns really laid out. This checks the geometry itself and not just the count the view
        // reports.
        for (const HeroMetricCard *card : view.heroCards())
            heroColumns.insert(card->x());
        QCOMPARE(heroColumns.size(), hero);
        QSet<int> compactColumns;
        for (const CompactMetricCard *card : view.compactCards()) {
            compactColumns.insert(card->x());
            QVERIFY(card->height() >= 148);
        }
        QCOMPARE(compactColumns.size(), compact);
        const QList<CompactMetricCard *> cards = view.compactCards();
        // The first two compact cards stand next to each other in every data row, as the compact
        // grid never has fewer than two columns. The gap runs from the right edge of one to the
        // left edge of the other.
        QCOMPARE(cards.at(1)->x() - (cards.at(0)->x() + cards.at(0)->width()), 12);
        RecentRunsPanel *recent = view.recentRunsPanel();
        UsageOverviewPanel *usage = view.usagePanel();
        // Both arrangements keep 18 pixels between the panels: across when they share a row, and
        // down when the usage panel stands below the recent runs.
        if (sideBySide) {
            QCOMPARE(recent->y(), usage->y());
            QCOMPARE(usage->x() - (recent->x() + recent->width()), 18);
            QVERIFY(recent->height() >= 286);
        } else {
            QCOMPARE(recent->x(), usage->x());
            QCOMPARE(usage->y() - (recent->y() + recent->height()), 18);
        }
    }

    // A change between side by side and stacked builds the panels anew: the metric starts again
    // at tokens.
    void rearrangedPanelsStartAgainAtTokens()
    {
        DashboardScreenFixture f;
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.usagePanel()->setSelectedMetric(UsageMetricMode::runtime);
        // Both 1100 and 1080 leave well over 960 for the content, so the panels stay side by side
        // and are not rebuilt. The chosen metric therefore has to survive this resize.
        view.resize(1080, 900);
        QCoreApplication::processEvents();
        QCOMPARE(view.usagePanel()->selectedMetric(), UsageMetricMode::runtime);
        // At 600 the panels stack. The usage panel is asked for again afterwards, because a
        // pointer kept from before would refer to the replaced panel.
        view.resize(600, 900);
        QCoreApplication::processEvents();
        QVERIFY(!view.panelsSideBySide());
        QCOMPARE(view.usagePanel()->selectedMetric(), UsageMetricMode::tokens);
    }

    void theMinifiedTitleMovesRightAndUp()
    {
        DashboardScreenFixture f;
        // Both views are built alike except for the last argument, so any difference in position
        // comes from the minified form alone.
        DashboardView normal(new DashboardViewModel(f.sources()), theme, false);
        DashboardView minified(new DashboardViewModel(f.sources()), theme, true);
        for (DashboardView *view : {&normal, &minified}) {
            view->resize(900, 700);
            view->show();
            QVERIFY(QTest::qWaitForWindowExposed(view));
        }
        QCOMPARE(normal.titleLabel()->text(), QStringLiteral("Dashboard"));
        QCOMPARE(normal.titleLabel()->x(), 24);
        QCOMPARE(normal.titleLabel()->y(), 24);
        // The title moves 52 pixels to the right and from 24 up to 10, while the cards below keep
        // their left edge at 24.
        QCOMPARE(minified.titleLabel()->x(), 24 + 52);
        QCOMPARE(minified.titleLabel()->y(), 10);
        QCOMPARE(minified.heroCards().first()->x(), 24);
    }

    // Figures land after the screen appears, and follow runs, the queue and the setting.
    void showsTheFiguresAndFollowsChanges()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        // Nothing has been computed before the view is shown, so the card reads zero but already
        // has its full caption.
        QCOMPARE(accessibleValue(view.heroCards().first()), QStringLiteral("0, in the last 30 days"));
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        HeroMetricCard *runs = view.heroCards().at(0);
        QCOMPARE(accessibleName(runs), QStringLiteral("Runs"));
        QCOMPARE(accessibleValue(runs), QStringLiteral("19, in the last 30 days"));
        QCOMPARE(accessibleName(view.heroCards().at(1)), QStringLiteral("Success Rate"));
        // 8 succeeded runs out of 17 completed ones are 47.06%. The running and the queued run do
        // not count as completed.
        QCOMPARE(accessibleValue(view.heroCards().at(1)), QStringLiteral("47%, of completed runs"));
        CompactMetricCard *queue = view.compactCards().last();
        QCOMPARE(accessibleName(queue), QStringLiteral("Run Queue"));
        QCOMPARE(accessibleValue(queue), QStringLiteral("0 / 0, idle"));
        QCOMPARE(accessibleValue(view.compactCards().at(4)), QStringLiteral("3, 3 providers in use"));
        QCOMPARE(accessibleValue(view.compactCards().at(2)), QStringLiteral("3, 2 enabled, 1 paused"));

        // The first number is the queued runs and the second the running ones, while the card
        // shows them the other way round, as "1 / 2". The card follows at once: the next two lines
        // expect the new text and no computation under way.
        f.runActivity.setQueueCounts({2, 1});
        QCOMPARE(accessibleValue(queue), QStringLiteral("1 / 2, running / queued"));
        QVERIFY(!view.model().isComputing());

        // The interval is let pass before each change whose new computation is then awaited.
        f.letTheIntervalPass();
        f.addRun(1);
        f.runActivity.noteRunsChanged();
        QVERIFY(awaitFigures(view));
        QCOMPARE(accessibleValue(runs), QStringLiteral("20, in the last 30 days"));
        f.letTheIntervalPass();
        f.settings.set(&AppSettings::historyRetentionDays, qint64(3));
        // The caption follows the setting at once, but the number before it still belongs to the
        // old period until the computation ends. section() therefore drops everything up to the
        // first comma, and the number is compared only after the wait.
        QCOMPARE(accessibleValue(runs).section(QStringLiteral(", "), 1),
                 QStringLiteral("in the last 3 days"));
        QVERIFY(awaitFigures(view));
        // The expected count is read from the repository for the same three days, so it does not
        // have to be worked out again when the sample runs change. The result is dereferenced
        // without a test and so needs a fetch that succeeded.
        const qint64 recent = f.library.runRepository().fetchRunsSince(f.clock.now().addDays(-3))->size();
        QCOMPARE(accessibleValue(runs), QStringLiteral("%1, in the last 3 days").arg(recent));

        const QList<RecentRunRow *> rows = view.recentRunsPanel()->rows();
        // The library holds 20 runs by now, but the panel shows the five newest, the latest first.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(accessibleName(rows.at(0)),
                 QStringLiteral("Translate the release notes, Manual, Queued, 30 sec. ago"));
        // The run added by addRun(1) is one minute old, so it stands between the queued run (30
        // seconds) and the chained one (2 minutes). That puts the automated run, 4 minutes old, at
        // index 3.
        QCOMPARE(accessibleName(rows.at(1)),
                 QStringLiteral("Summarize paper, Research, Succeeded, 1 min. ago"));
        QCOMPARE(accessibleName(rows.at(3)),
                 QStringLiteral("Sort incoming invoices, Inbox, Stopped, 4 min. ago"));
        QCOMPARE(rows.at(3)->property("symbolName").toString(), QStringLiteral("bolt"));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(view).isEmpty());
    }

    // New figures are drawn where they stand: the queue's change on every run of a burst. A card
    // whose new caption takes another line still grows its row and moves what lies below.
    void newFiguresMoveNothingAndATallerCardGrowsItsRow()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        // This takes the caption from "idle" to "running / queued" before anything is measured.
        // The later counts then change the number only, and an unchanged geometry can be expected.
        f.runActivity.setQueueCounts({2, 1});
        // The figures' own computations (one more follows the lists' loading) are over.
        QTRY_VERIFY(!view.model().isComputing());
        // Layout requests are posted events. Delivering them here makes sure that the geometry
        // remembered next is the settled one.
        QCoreApplication::sendPostedEvents();
        CompactMetricCard *queue = view.compactCards().last();
        const QRect before = queue->geometry();
        for (const qint64 pending : {3, 4, 5}) {
            f.runActivity.setQueueCounts({pending, 1});
            QCoreApplication::sendPostedEvents();
        }
        QCOMPARE(accessibleValue(queue), QStringLiteral("1 / 5, running / queued"));
        QCOMPARE(queue->valueLabel()->text(), QStringLiteral("1 / 5"));
        QCOMPARE(queue->geometry(), before);
        // A new figure alone is drawn in place; a new caption may change the card's height.
        DashboardMetric figure = queue->metric();
        figure.value = QStringLiteral("1 / 6");
        // setMetric reports how far a change reaches. A new value gives content, the same metric a
        // second time gives none, and the long caption further down gives size, which is the case
        // in which the grid has to be laid out again.
        QCOMPARE(queue->setMetric(figure), CardChange::content);
        QCOMPARE(queue->setMetric(figure), CardChange::none);

        const QWidget *panels = view.recentRunsPanel()->parentWidget();
        const int panelsTop = panels->y();
        DashboardMetric taller = queue->metric();
        taller.caption =
            QStringLiteral("a caption long enough to need a second line and then some more words");
        QCOMPARE(queue->setMetric(taller), CardChange::size);
        // The card grows only when the posted layout work is done, so the height is polled and not
        // read once.
        QTRY_VERIFY(queue->height() > before.height());
        for (const CompactMetricCard *card : view.compactCards()) {
            // Cards of one grid row share their y. Each of them has to take the new height, not
            // only the card with the long caption.
            if (card->y() == queue->y())
                QCOMPARE(card->height(), queue->height());
        }
        QVERIFY(panels->y() > panelsTop);
    }

    // A computation that brings the same figures (one more is set off when the lists load at
    // launch) keeps the rows and moves nothing; a figure that changes after it still reaches the
    // cards, the rows (drawn in the same row widgets) and the chart.
    void theSameFiguresLeaveTheScreenAsItIs()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        QCoreApplication::sendPostedEvents();
        const QList<RecentRunRow *> rows = view.recentRunsPanel()->rows();
        // A QPointer becomes null when its widget is deleted. Comparing the list of pointers alone
        // could miss a rebuild, since a new row may be given the address of an old one.
        const QPointer<RecentRunRow> newest = rows.first();
        const QString total = view.usagePanel()->totalStat()->value();
        const QString tokens = accessibleValue(view.compactCards().first());
        QSignalSpy applied(&view.model(), &DashboardViewModel::statsChanged);

        f.letTheIntervalPass();
        view.model().refresh();
        QVERIFY(awaitFigures(view));
        // The model reports its figures once even though they are the same as before. So it is the
        // screen that has to notice that nothing changed and leave its rows alone.
        QCOMPARE(applied.size(), 1);
        QVERIFY(newest);
        QCOMPARE(view.recentRunsPanel()->rows(), rows);
        QCOMPARE(accessibleValue(view.heroCards().first()), QStringLiteral("19, in the last 30 days"));

        f.letTheIntervalPass();
        f.addRun(1);
        f.runActivity.noteRunsChanged();
        QVERIFY(awaitFigures(view));
        QCOMPARE(accessibleValue(view.heroCards().first()), QStringLiteral("20, in the last 30 days"));
        QVERIFY(accessibleValue(view.compactCards().first()) != tokens);
        // The rows stay, each given the run now in its place.
        const QList<RecentRunRow *> changed = view.recentRunsPanel()->rows();
        // The same five row widgets are expected in the same order, now filled with other runs.
        // The queued run stays first and the added run, one minute old, takes the second place.
        QCOMPARE(changed, rows);
        QVERIFY(changed.first()->run() != changed.at(1)->run());
        QCOMPARE(accessibleName(changed.at(1)),
                 QStringLiteral("Summarize paper, Research, Succeeded, 1 min. ago"));
        QVERIFY(view.usagePanel()->totalStat()->value() != total);
    }

    // Over the accessibility interface: every element has a real role, everything that acts has a
    // name, the cards read their figure and caption, and their painted parts are not in the tree.
    void aReaderFindsNamesRolesAndFigures()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        // The faults come back as texts and are joined into the failure message, so that a failure
        // names each element concerned.
        const QStringList faults = AccessibleTree::faults(&view);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        // The screen's title is a heading a reader can jump to.
        QStringList headings;
        AccessibleTree::walk(&view, [&](QAccessibleInterface *node) {
            if (node->role() == QAccessible::Heading)
                headings << node->text(QAccessible::Name);
        });
        QVERIFY(headings.contains(QStringLiteral("Dashboard")));

        QList<QWidget *> cards;
        for (HeroMetricCard *card : view.heroCards())
            cards.append(card);
        for (CompactMetricCard *card : view.compactCards())
            cards.append(card);
        // Hero and compact cards have to meet the same rules, so both are gathered as plain
        // widgets and checked in one loop.
        for (QWidget *card : std::as_const(cards)) {
            QAccessibleInterface *element = AccessibleTree::find(&view, card);
            QVERIFY(element);
            QCOMPARE(element->role(), QAccessible::Grouping);
            QVERIFY(!element->text(QAccessible::Name).isEmpty());
            // The card offers its figure and caption as a description too, with the same text as
            // its value. The two must not drift apart.
            QCOMPARE(element->text(QAccessible::Description), accessibleValue(card));
            // The labels painted inside a card would make a reader say the figure twice, so none
            // of them may be found in the tree.
            for (ElidedLabel *part : card->findChildren<ElidedLabel *>())
                QVERIFY2(!AccessibleTree::find(&view, part), qPrintable(part->text()));
        }
        QCOMPARE(AccessibleTree::find(&view, view.heroCards().at(1))->text(QAccessible::Description),
                 QStringLiteral("47%, of completed runs"));
        UsageLineChart *chart = view.findChild<UsageLineChart *>();
        QVERIFY(chart);
        QAccessibleInterface *chartElement = AccessibleTree::find(&view, chart);
        QVERIFY(chartElement);
        QCOMPARE(chartElement->role(), QAccessible::Chart);
        QVERIFY(!chartElement->text(QAccessible::Description).isEmpty());
    }

    void viewAllRunsWorksFromTheKeyboard()
    {
        DashboardScreenFixture f;
        // With an empty library the panel shows its line for no runs, and the button has to work
        // all the same.
        f.library.clear();
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        QVERIFY(view.recentRunsPanel()->showsEmptyLine());
        QVERIFY(view.recentRunsPanel()->findChild<QLabel *>(QStringLiteral("noRunsLabel"))->isVisible());
        ChipButton *button = view.recentRunsPanel()->viewAllButton();
        QCOMPARE(button->toolTip(), QStringLiteral("View all runs"));
        QCOMPARE(accessibleName(button), QStringLiteral("View all runs"));
        button->setFocus(Qt::TabFocusReason);
        QVERIFY(button->hasFocus());
        QTest::keyClick(button, Qt::Key_Return);
        QCOMPARE(f.appState.sidebarSelection(), SidebarSection(SidebarSection::Kind::runHistory));
        // The button opens the history as a whole, so no single run may be selected.
        QVERIFY(f.appState.selectedRunID().isNull());
        // The selection goes back to the dashboard first. Otherwise the history would still be
        // selected from the Return key and the check after Space would prove nothing.
        f.appState.setSidebarSelection(SidebarSection(SidebarSection::Kind::dashboard));
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(f.appState.sidebarSelection(), SidebarSection(SidebarSection::Kind::runHistory));
    }

    // Choosing Runs from the keyboard switches the chart, the strip's colour and labels, and the
    // picker's label and accessible value; the menu then ticks Runs.
    void theMetricPickerSwitchesTheChart()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(1100, 900);
        QVERIFY(showAndAwaitFigures(view));
        UsageOverviewPanel *panel = view.usagePanel();
        MetricPicker *picker = panel->picker();
        QCOMPARE(picker->text(), QStringLiteral("Tokens"));
        QCOMPARE(picker->toolTip(), QStringLiteral("Choose usage metric"));
        QCOMPARE(accessibleName(picker), QStringLiteral("Usage metric"));
        QCOMPARE(accessibleValue(picker), QStringLiteral("Tokens"));
        // What a reader says of the button: the value alone is not read.
        QCOMPARE(QAccessible::queryAccessibleInterface(picker)->text(QAccessible::Description),
                 QStringLiteral("Tokens"));
        QCOMPARE(accessibleName(panel->chart()), QStringLiteral("Tokens usage chart"));
        QCOMPARE(panel->totalStat()->label(), QStringLiteral("Total tokens"));
        QCOMPARE(panel->averageStat()->label(), QStringLiteral("Average / day"));

        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Return);
        // menu() is null while no menu is open, so it is tested before isVisible() is called on
        // it. The menu's closing is later seen by the same pointer becoming null.
        QTRY_VERIFY(picker->menu() && picker->menu()->isVisible());
        QMenu *menu = picker->menu();
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().at(0)->property("symbolName").toString(), QStringLiteral("checkmark"));
        // The ticked entry carries the symbol property and the others do not have it at all, so
        // the test is for its validity and not for an empty name.
        QVERIFY(!menu->actions().at(1)->property("symbolName").isValid());
        // One step down is enough to reach Runs, the second entry, and Return then chooses it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_VERIFY(!picker->menu());

        QCOMPARE(panel->selectedMetric(), UsageMetricMode::runs);
        QCOMPARE(picker->text(), QStringLiteral("Runs"));
        QCOMPARE(accessibleValue(picker), QStringLiteral("Runs"));
        QCOMPARE(panel->chart()->metric(), UsageMetricMode::runs);
        QCOMPARE(accessibleName(panel->chart()), QStringLiteral("Runs usage chart"));
        QCOMPARE(panel->totalStat()->label(), QStringLiteral("Total runs"));
        // The total is the 16 runs of the list plus the three added after it. The average divides
        // by all 14 days, also those without runs: 19 / 14 = 1.357, shown as 1.4.
        QCOMPARE(panel->totalStat()->value(), QStringLiteral("19"));
        QCOMPARE(panel->averageStat()->value(), QStringLiteral("1.4"));
        QCOMPARE(panel->totalStat()->color(), NamedColor::teal);
        QCOMPARE(panel->stripColor().rgb(), DashboardPalette::colorFor(panel, NamedColor::teal).rgb());
        // The largest day holds 4 runs: the scale rounds up to 6, so every label is exact.
        QCOMPARE(panel->chart()->valueLabels(), (QStringList{"6", "4", "2", "0"}));

        // The Down key on the closed picker opens the menu as well. Escape then has to close it
        // and leave the chosen metric as it was.
        QTest::keyClick(picker, Qt::Key_Down);
        QTRY_VERIFY(picker->menu() && picker->menu()->isVisible());
        QCOMPARE(picker->menu()->actions().at(1)->property("symbolName").toString(),
                 QStringLiteral("checkmark"));
        QTest::keyClick(picker->menu(), Qt::Key_Escape);
        QTRY_VERIFY(!picker->menu());
        QCOMPARE(panel->selectedMetric(), UsageMetricMode::runs);
    }

    // The charts' own mapping puts the dots where the geometry functions say.
    void chartsDrawWhereTheGeometrySays()
    {
        SparklineChart sparkline;
        sparkline.setAccent(NamedColor::red);
        sparkline.setValues({2, 0, 5, 1, 3});
        sparkline.resize(93, 74);
        sparkline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sparkline));
        QImage image = sparkline.grab().toImage();
        const QColor red = DashboardPalette::colorFor(&sparkline, NamedColor::red);
        const QList<QPointF> points = sparkline.plottedPoints();
        // The last point lies at the right end of the chart, where rounding could give a pixel
        // outside the image, so the sample is taken one pixel further in.
        QVERIFY(pixelNear(image, points.last() - QPointF(1, 0), red));
        // Index 2 holds the value 5, the peak of the series.
        QVERIFY(pixelNear(image, points.at(2), red));
        // Three pixels above the bottom edge, straight below the peak, the full accent colour must
        // be missing. Without this check a chart painted red all over would pass the two before
        // it.
        QVERIFY(!pixelNear(image, QPointF(points.at(2).x(), 74 - 3), red));
        QCOMPARE(accessibleName(&sparkline), QStringLiteral("Trend chart"));
        QCOMPARE(accessibleValue(&sparkline), QStringLiteral("Peak 5, latest 3"));

        UsageLineChart usage;
        QList<DashboardUsagePoint> days;
        // Days 1 to 14 get 0, 1, 2, 3, 0 and so on as their number of runs, and zero for the other
        // two figures. The peak is 3 and the last day has 13 % 4 = 1, which is the "Peak 3, latest
        // 1" expected below.
        for (int i = 0; i < 14; ++i)
            days.append(
                {QUuid::createUuid(), QDateTime(QDate(2026, 4, 1 + i), QTime(0, 0), Qt::UTC), 0, i % 4, 0});
        usage.setPoints(days);
        usage.setMetric(UsageMetricMode::runs);
        usage.resize(420, 132);
        usage.show();
        QVERIFY(QTest::qWaitForWindowExposed(&usage));
        image = usage.grab().toImage();
        const QColor teal = DashboardPalette::colorFor(&usage, NamedColor::teal);
        // mid(1, 12) takes indices 1 to 12 and so leaves out the first and the last dot, which
        // stand at the ends of the plot.
        for (const QPointF &point : usage.plottedPoints().mid(1, 12))
            QVERIFY2(pixelNear(image, point, teal),
                     qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
        // The labels name the first day, the one at index 14 / 2 = 7, and the last.
        QCOMPARE(usage.dateLabels(), (QStringList{"Apr 1", "Apr 8", "Apr 14"}));
        QCOMPARE(accessibleValue(&usage), QStringLiteral("Peak 3, latest 1"));

        MiniBarChart bars;
        // An empty series has no largest and no last value, and both have to be read as 0.
        bars.setValues({});
        QCOMPARE(accessibleName(&bars), QStringLiteral("Bar chart"));
        QCOMPARE(accessibleValue(&bars), QStringLiteral("Peak 0, latest 0"));
        ProgressRing ring;
        // A progress above 1 is read out as it was given, as 150%, and not limited to 100%.
        ring.setProgress(1.5);
        QCOMPARE(accessibleName(&ring), QStringLiteral("Progress"));
        QCOMPARE(accessibleValue(&ring), QStringLiteral("150%"));
    }

    // Long texts shrink to their floor before they are cut; captions wrap to two lines.
    // The success ring's number is never cut, down to the card's smallest size.
    void theRingShowsItsNumberWhole_data()
    {
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("0%") << 0.0 << "0%";
        // The fraction and the text are set separately on the card, so the rounded "67%" stands
        // beside the exact two thirds.
        QTest::newRow("67%") << 2.0 / 3 << "67%";
        QTest::newRow("100%") << 1.0 << "100%";
    }
    void theRingShowsItsNumberWhole()
    {
        QFETCH(double, fraction);
        QFETCH(QString, text);
        HeroMetricCard hero;
        DashboardViewModel::HeroCard model;
        model.title = QStringLiteral("Success Rate");
        model.value = text;
        model.caption = QStringLiteral("of completed runs");
        model.visual = DashboardViewModel::HeroVisual::ring;
        model.fraction = fraction;
        hero.setCard(model);
        // The same card is resized and measured again, first at 160 pixels wide and then at 300,
        // both at the minimum height.
        for (const QSize size :
             {QSize(160, HeroMetricCard::minimumHeight), QSize(300, HeroMetricCard::minimumHeight)}) {
            hero.resize(size);
            hero.show();
            QVERIFY(QTest::qWaitForWindowExposed(&hero));
            ElidedLabel *percent = hero.percentLabel();
            // The label is painted in a font fitted to its width. Both the label's own answer and
            // the measured width of the text in that font have to say that nothing is cut.
            QVERIFY(percent);
            QCOMPARE(percent->text(), text);
            QVERIFY2(!percent->isTruncated(percent->width()),
                     qPrintable(QStringLiteral("%1 at %2 px").arg(text).arg(percent->width())));
            // Inside the ring's disc.
            QVERIFY(QFontMetricsF(percent->fittedFont(percent->width())).horizontalAdvance(text) <=
                    percent->width());
        }
    }

    void cardsShrinkThenTruncate()
    {
        CompactMetricCard card;
        DashboardMetric metric{
            QUuid::createUuid(),
            QStringLiteral("Watched Folders"),
            QStringLiteral("123,456,789,012"),
            QStringLiteral("a caption long enough to need a second line and then some more words"),
            QStringLiteral("folder"),
            NamedColor::teal};
        card.setMetric(metric);
        // The card is not in a layout here, so the test gives it the height it asks for at this
        // width.
        card.resize(150, card.heightForWidth(150));
        // The card keeps 16 pixels free on each side, which leaves 118 for its texts.
        const int inner = 150 - 32;
        const QFont fitted = card.valueLabel()->fittedFont(inner);
        // The value font starts at 28 pixels and may shrink to 0.64 of that: 17.92, cut to 17. The
        // number is still too wide for 118 pixels at that size, so it has to be truncated as well.
        QCOMPARE(fitted.pixelSize(), int(28 * 0.64));
        QVERIFY(card.valueLabel()->isTruncated(inner));
        // The caption needs more than two lines at this width, so its height stops at two and the
        // rest is cut.
        QCOMPARE(card.captionLabel()->heightForWidth(inner),
                 int(std::ceil(QFontMetricsF(card.captionLabel()->font()).lineSpacing() * 2)));
        QVERIFY(card.captionLabel()->isTruncated(inner));
        // A reader still gets both texts whole, although the painted ones are cut.
        QCOMPARE(accessibleValue(&card), metric.value + QStringLiteral(", ") + metric.caption);

        HeroMetricCard hero;
        DashboardViewModel::HeroCard model;
        model.title = QStringLiteral("Runs");
        model.value = QStringLiteral("42");
        model.caption = QStringLiteral("Done");
        hero.setCard(model);
        hero.resize(300, 148);
        hero.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hero));
        QCOMPARE(accessibleValue(&hero), QStringLiteral("42, Done"));
        // The chart is held to the card's lower right corner: 189 + 93 = 282 leaves 18 pixels to
        // the right edge of 300, and 47 + 74 = 121 leaves 27 below in a height of 148.
        QCOMPARE(hero.visual()->geometry(), QRect(189, 47, 93, 74));
        // The card's own value already says the figure, so the chart in it is hidden from readers.
        QVERIFY(Accessibility::isHidden(hero.visual()));
    }

    void increasedContrastStrengthensTheBorders()
    {
        // Increased contrast raises both values of the border, from 0.55 and 1.0 to 0.95 and 1.5.
        QCOMPARE(CardBackground::border(false), (CardBackground::Border{0.55, 1.0}));
        QCOMPARE(CardBackground::border(true), (CardBackground::Border{0.95, 1.5}));
        DashboardScreenFixture f;
        // This test switches contrast on and off, so it uses a theme of its own and leaves the
        // shared one alone. The theme is declared before the view that refers to it and so
        // outlives it.
        Theme contrast;
        DashboardView view(new DashboardViewModel(f.sources()), contrast, false);
        QVERIFY(!view.heroCards().first()->increasedContrast());
        contrast.setIncreasedContrast(true);
        // The search goes through all descendants of the view, so it reaches every card surface
        // whichever layout or panel holds it.
        for (const CardSurface *card : view.findChildren<CardSurface *>())
            QVERIFY(card->increasedContrast());
        contrast.setIncreasedContrast(false);
        QVERIFY(!view.usagePanel()->increasedContrast());
    }

    void theScreenFactoryBuildsTheDashboard()
    {
        DashboardScreenFixture f;
        ScreenParts parts(f.library);
        // The fixture's own objects are handed to the factory, so the screen it builds reads the
        // same library, settings and run activity as the fixture.
        parts.use.appState = &f.appState;
        parts.use.settings = &f.settings;
        parts.use.hub = &f.hub;
        parts.use.projects = &f.projects;
        parts.use.runActivity = &f.runActivity;
        parts.use.screenThreadPool = &f.pool;
        const ScreenFactory factory = parts.screens();
        // The factory returns a bare pointer and the screen has no parent here, so the test has to
        // delete it.
        std::unique_ptr<QWidget> screen(factory.dashboard());
        auto *view = qobject_cast<DashboardView *>(screen.get());
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("DashboardView"));
        // Building the screen must not start a computation. Only showing it does, as the check
        // right after show() confirms.
        QVERIFY(view->model().isComputing() == false);
        view->resize(900, 700);
        QSignalSpy finished(&view->model(), &DashboardViewModel::computationFinished);
        view->show();
        QVERIFY(view->model().isComputing());
        QVERIFY(finished.wait(10000));
        std::unique_ptr<QWidget> minified(factory.minified().dashboard());
        // This second screen is never shown, so the title's position cannot be relied on. The top
        // margin of the layout around it is read instead: 10 is the height at which the minified
        // title stands.
        QCOMPARE(static_cast<DashboardView *>(minified.get())
                     ->titleLabel()
                     ->parentWidget()
                     ->layout()
                     ->contentsMargins()
                     .top(),
                 10);
    }

    // The detail column of the smallest window: no figure runs under its card's chart, no text is
    // cut without an ellipsis, and the compact cards' titles, side by side, share one size.
    void theSmallestWindowDrawsNothingOverAnything()
    {
        DashboardScreenFixture f;
        fill(f);
        DashboardLibrary::RunSpec lengthy;
        lengthy.startedAt = f.clock.now().addSecs(-3600);
        // 6 hours and 40 minutes are 400 minutes, or 24,000,000 ms, against at most 184,000 ms for
        // the runs of fill(). This gives the runtime figures a long text to fit. Started an hour
        // ago, the run is also among the five newest, so its title is checked in the rows below.
        lengthy.durationMs = qint64(6 * 60 + 40) * 60 * 1000;
        lengthy.title = QStringLiteral("Transcribe the all-hands recording");
        f.library.addRun(lengthy);
        f.runActivity.setQueueCounts({2, 1});
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        // The window less the sidebar and its divider.
        const QSize column(1100 - 240 - 1, 680);
        view.resize(column);
        QVERIFY(showAndAwaitFigures(view));
        QCoreApplication::processEvents();

        for (const HeroMetricCard *card : view.heroCards())
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*card));
        QSet<int> titleSizes;
        for (const CompactMetricCard *card : view.compactCards()) {
            VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::overlappingSiblings(*card));
            const ElidedLabel *title = card->titleLabel();
            // Each title is fitted to its own width, so the titles could end up in different
            // sizes. The set gathers the sizes used, and a single entry at the end shows that they
            // agree.
            const QFont font = title->fittedFont(title->width());
            titleSizes.insert(font.pixelSize());
            // Wrapped at word ends only: every word fits the title's width.
            for (const QString &word : title->text().split(u' '))
                QVERIFY2(QFontMetricsF(font).horizontalAdvance(word) <= title->width(), qPrintable(word));
        }
        QCOMPARE(titleSizes.size(), 1);
        VERIFY_NO_LAYOUT_FINDINGS(LayoutAudit::clippedTexts(view));
        // The recent runs' prompt names read whole, not cut to a few letters.
        QVERIFY(!view.recentRunsPanel()->rows().isEmpty());
        for (RecentRunRow *row : view.recentRunsPanel()->rows()) {
            const QString title = row->run().title;
            // The test looks at the strings really painted. A shortened title would be painted as
            // a different string and not be found, and the failure message then lists what was
            // painted.
            QVERIFY2(paintedTexts(*row).contains(title), qPrintable(paintedTexts(*row).join(u'|')));
            QVERIFY(row->toolTip().isEmpty());
        }
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(view, QStringLiteral("smallest-window-dashboard"), column, theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }

    void rendersWideAndNarrowInBothSchemes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("name");
        // Less the margins, 1180 leaves well over 960 and puts the panels side by side, while 560
        // stacks them. The narrow picture is therefore given far more height.
        QTest::newRow("wide") << QSize(1180, 980) << "dashboard-wide";
        QTest::newRow("narrow") << QSize(560, 1900) << "dashboard-narrow";
    }
    void rendersWideAndNarrowInBothSchemes()
    {
        QFETCH(QSize, size);
        QFETCH(QString, name);
        DashboardScreenFixture f;
        fill(f);
        f.runActivity.setQueueCounts({2, 1});
        DashboardView view(new DashboardViewModel(f.sources()), theme, false);
        view.resize(size);
        QVERIFY(showAndAwaitFigures(view));
        QCoreApplication::processEvents();
        const ScreenshotRenderer::Shots shots = ScreenshotRenderer::render(view, name, size, theme);
        QVERIFY(!shots.light.isNull());
        QVERIFY(!shots.dark.isNull());
        // The two pictures have to differ. Equal ones would mean that the change of scheme never
        // reached the painting.
        QVERIFY(shots.light != shots.dark);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(view).isEmpty());
    }
};

// The macro provides main() with a QApplication, which widgets need. The .moc file is included
// after it because the class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(tst_DashboardView)
#include "tst_DashboardView.moc"
