// The dashboard's view model over a real library: when it recomputes, how computations queue up,
// what its cards say, and what it keeps when a read fails.
#include "DashboardScreenFixture.h"

#include "Utilities/AppLog.h"
#include "support/LogRecorder.h"

#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Waits for the computation that is running to be applied.
bool awaitComputation(DashboardViewModel &model)
{
    // The spy counts only signals sent after it exists, so call this right after the start, before
    // events are processed. A computation that had already finished would be missed, and the wait
    // would return false after 10 seconds.
    QSignalSpy finished(&model, &DashboardViewModel::computationFinished);
    return finished.wait(10000);
}

// Joins value and caption so that one comparison checks both, for example "0 / 0 | idle". The
// first card with the title wins; an unknown title gives a null string, which fails against the
// non-empty texts expected here.
QString captionOf(const QList<DashboardMetric> &metrics, const QString &title)
{
    for (const DashboardMetric &metric : metrics)
        if (metric.title == title)
            return metric.value + QStringLiteral(" | ") + metric.caption;
    return {};
}

} // namespace

// Each test builds its own fixture before its model, so no library rows or settings carry over and
// the model is destroyed before the fixture whose sources it was given.
class tst_DashboardViewModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts use US English grouping, such as "1,234". Without a fixed default, the
    // machine's own locale would stand.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The empty figures stand until the first computation lands; then the library's.
    void showsTheEmptyFiguresUntilTheFirstResult()
    {
        DashboardScreenFixture f;
        // Set before the model exists, and different from the 30 days of the empty figures, so the
        // checks can tell which of the two a text came from.
        f.settings.set(&AppSettings::historyRetentionDays, qint64(14));
        f.addRun(5);
        f.addRun(10, RunStatus::failed);
        DashboardViewModel model(f.sources());
        QCOMPARE(model.stats().providerSummary, QStringLiteral("No providers configured"));
        // The stats still carry the empty figures' 30 days, while the hero caption below already
        // reads 14 from the setting.
        QCOMPARE(model.stats().periodDayCount, 30);
        QCOMPARE(model.heroCards().first().caption, QStringLiteral("in the last 14 days"));
        QSignalSpy changed(&model, &DashboardViewModel::statsChanged);
        model.refresh();
        QVERIFY(model.isComputing());
        // A result is applied from the event loop, so directly after refresh() the old figures
        // still stand although a computation is running.
        QCOMPARE(model.stats().periodRunCount, 0);
        QVERIFY(changed.wait(10000));
        QCOMPARE(model.stats().periodRunCount, 2);
        QCOMPARE(model.stats().periodDayCount, 14);
        QCOMPARE(model.stats().promptCount, f.library.promptRepository().fetchPrompts()->size());
        // One of the two runs failed, so the rate is 1 / 2 = 50%.
        QCOMPARE(model.heroCards().at(1).value, QStringLiteral("50%"));
    }

    void recomputesWhenASourceChanges_data()
    {
        // The source must match a key of the hash in the test below. An unknown name would yield
        // an empty std::function, and calling that throws.
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("recomputes");
        QTest::newRow("the prompt list changes") << "prompts" << true;
        QTest::newRow("the same prompts published again") << "same prompts" << false;
        QTest::newRow("the project list changes") << "projects" << true;
        QTest::newRow("the same projects loaded again") << "same projects" << false;
        QTest::newRow("the runs change") << "runs" << true;
        QTest::newRow("the retention changes") << "retention" << true;
        QTest::newRow("another setting changes") << "other setting" << false;
        QTest::newRow("the prompt library changed") << "promptsDidChange" << true;
        QTest::newRow("another notice") << "other notice" << false;
        QTest::newRow("the queue moves") << "queue" << false;
    }
    void recomputesWhenASourceChanges()
    {
        QFETCH(QString, source);
        QFETCH(bool, recomputes);
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        model.refresh();
        QVERIFY(awaitComputation(model));
        // Taken as a baseline, so the final check does not depend on how many runs the fixture
        // starts with.
        const qint64 runsBefore = model.stats().periodRunCount;
        // A change in the library that only a recomputation shows.
        f.addRun(1);
        // The first refresh opened an interval. Without moving past it, a change that should
        // recompute would only be held back until its end, and isComputing() would still be false.
        f.letTheIntervalPass();

        const QHash<QString, std::function<void()>> change{
            {"prompts", [&] { f.prompts.publish(f.prompts.prompts().mid(1)); }},
            {"same prompts", [&] { f.prompts.publish(f.prompts.prompts()); }},
            {"projects", [&] { f.projects.setProjects(f.projects.projects().mid(1)); }},
            {"same projects", [&] { f.projects.reloadProjects(); }},
            {"runs", [&] { f.runActivity.noteRunsChanged(); }},
            {"retention", [&] { f.settings.set(&AppSettings::historyRetentionDays, qint64(7)); }},
            {"other setting", [&] { f.settings.set(&AppSettings::globalConcurrency, qint64(5)); }},
            {"promptsDidChange", [&] { f.hub.post(NotificationHub::promptsDidChange); }},
            {"other notice", [&] { f.hub.post(NotificationHub::aiProfilesDidChange); }},
            {"queue",
             [&] {
                 f.runActivity.setQueueCounts({2, 1});
             }},
        };
        change.value(source)();
        // A computation starts at once or not at all.
        QCOMPARE(model.isComputing(), recomputes);
        // The rows that expect no computation end here; waiting for a finish signal that never
        // comes would only time out.
        if (!recomputes)
            return;
        QVERIFY(awaitComputation(model));
        QCOMPARE(model.stats().periodRunCount, runsBefore + 1);
    }

    // One computation at a time; requests during it leave exactly one more, whose figures win. It
    // starts once the interval since the first has passed.
    void requestsDuringAComputationLeaveOneMore()
    {
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        // Both spies exist before the first refresh, so they count that computation as well as the
        // one that follows it.
        QSignalSpy finished(&model, &DashboardViewModel::computationFinished);
        QSignalSpy changed(&model, &DashboardViewModel::statsChanged);
        model.refresh();
        // The first computation may or may not see this run, depending on timing. The second
        // starts later and surely does, so the figure is checked only after that one.
        f.addRun(3);
        for (int i = 0; i < 4; ++i)
            model.refresh();
        // Five requests have been made by now, yet at most one thread of the pool may be busy.
        QCOMPARE(f.pool.activeThreadCount() <= 1, true);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        // The requests made meanwhile are still owed a computation, but it waits for the interval,
        // so nothing runs until the clock is moved on.
        QVERIFY(!model.isComputing());
        f.letTheIntervalPass();
        QVERIFY(model.isComputing());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
        QVERIFY(!model.isComputing());
        // Five calls of refresh() end in two results: the first, and one for the four that came
        // during it.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(model.stats().periodRunCount, 1);
    }

    // A burst of run changes computes at most once per interval on the clock: the changes within
    // one interval make one computation at its end, with the latest figures; a change a whole
    // interval after the last start computes at once.
    void aBurstOfChangesComputesOncePerInterval()
    {
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        model.refresh();
        QVERIFY(awaitComputation(model));
        // Made after the first computation has finished, so the counts below cover the burst
        // alone.
        QSignalSpy finished(&model, &DashboardViewModel::computationFinished);
        QSignalSpy changed(&model, &DashboardViewModel::statsChanged);
        for (int run = 1; run <= 5; ++run) {
            f.addRun(run);
            f.runActivity.noteRunsChanged();
            // The interval opened by the first refresh has not passed, so each change is only
            // noted. The five steps of 50 move the clock 250 in total, which must stay below the
            // interval.
            QVERIFY(!model.isComputing());
            f.pacing.advance(50);
        }
        // Stops one tick short of the end. With an interval of 1000, the 250 already passed plus
        // 749 make 999, and the next single tick reaches 1000 and starts the computation.
        f.pacing.advance(DashboardViewModel::refreshInterval.count() - 250 - 1);
        QVERIFY(!model.isComputing());
        f.pacing.advance(1);
        QVERIFY(model.isComputing());
        QVERIFY(awaitComputation(model));
        QCOMPARE(model.stats().periodRunCount, 5);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(changed.size(), 1);

        // The interval is counted from the start of the burst's computation, so a whole one has to
        // pass again before a change computes at once.
        f.letTheIntervalPass();
        f.runActivity.noteRunsChanged();
        QVERIFY(model.isComputing());
        QVERIFY(awaitComputation(model));
        QCOMPARE(finished.size(), 2);
    }

    // The queue card follows the queue between computations; the day captions follow the setting.
    void cardsFollowTheQueueAndTheSetting()
    {
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        // No computation has been asked for, so this is the card as it stands over the empty
        // figures.
        QCOMPARE(captionOf(model.compactMetrics(), "Run Queue"), QStringLiteral("0 / 0 | idle"));
        QSignalSpy metrics(&model, &DashboardViewModel::metricsChanged);
        // The queued count comes first in the argument but the card shows the running count first,
        // so {2, 1} reads "1 / 2". One metricsChanged and no computation is all it takes.
        f.runActivity.setQueueCounts({2, 1});
        QCOMPARE(metrics.size(), 1);
        QVERIFY(!model.isComputing());
        QCOMPARE(captionOf(model.compactMetrics(), "Run Queue"), QStringLiteral("1 / 2 | running / queued"));
        // One count above zero is enough to replace "idle": {0, 3} gives "3 / 0" with the running
        // and queued caption.
        f.runActivity.setQueueCounts({0, 3});
        QCOMPARE(captionOf(model.compactMetrics(), "Run Queue"), QStringLiteral("3 / 0 | running / queued"));

        // The captions change within this call, before the computation it also starts has
        // finished. That is why the token value is still 0 beside the new day count.
        f.settings.set(&AppSettings::historyRetentionDays, qint64(1234));
        QCOMPARE(model.heroCards().first().caption, QStringLiteral("in the last 1,234 days"));
        QCOMPARE(captionOf(model.compactMetrics(), "Tokens Used"),
                 QStringLiteral("0 | in the last 1,234 days"));
        // The changed retention started this computation. Waiting for it lets the test end with
        // nothing running.
        QVERIFY(awaitComputation(model));
    }

    void cardTexts()
    {
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        // An emptied library brings out the zero wordings: plural nouns after 0, "No providers
        // configured" and a duration of "0s".
        f.library.clear();
        model.refresh();
        QVERIFY(awaitComputation(model));
        QList<DashboardMetric> metrics = model.compactMetrics();
        QCOMPARE(metrics.size(), 6);
        QCOMPARE(captionOf(metrics, "Prompts"), QStringLiteral("0 | 0 total projects"));
        QCOMPARE(captionOf(metrics, "Triggers"), QStringLiteral("0 | 0 enabled"));
        QCOMPARE(captionOf(metrics, "Watched Folders"), QStringLiteral("0 | folders under watch"));
        QCOMPARE(captionOf(metrics, "AI Profiles"), QStringLiteral("0 | No providers configured"));
        QCOMPARE(model.heroCards().at(2).value, QStringLiteral("0s"));

        DashboardScreenFixture g;
        // Leaves one project, so the caption must use the singular "project".
        g.library.exec(QStringLiteral("DELETE FROM projects WHERE name <> 'Research'"));
        // Triggers 0 to 2 are enabled and 3 and 4 are not, hence "3 enabled, 2 paused". Only
        // trigger 0 gets a folder, which gives the singular "folder under watch".
        for (int i = 0; i < 5; ++i)
            g.library.addTrigger(QStringLiteral("T%1").arg(i), i < 3,
                                 i == 0 ? QStringLiteral("/srv/in") : QString());
        // Three profiles with three different backends, so the caption counts 3 providers.
        g.library.addProfile(QStringLiteral("Claude"), AIBackend::claudeCLI);
        g.library.addProfile(QStringLiteral("Codex"), AIBackend::codexCLI);
        g.library.addProfile(QStringLiteral("API"), AIBackend::openAICompatibleAPI);
        for (int i = 0; i < 3; ++i)
            g.addRun(i + 1);
        DashboardViewModel other(g.sources());
        other.refresh();
        QVERIFY(awaitComputation(other));
        metrics = other.compactMetrics();
        QCOMPARE(captionOf(metrics, "Prompts"), QStringLiteral("3 | 1 total project"));
        QCOMPARE(captionOf(metrics, "Triggers"), QStringLiteral("5 | 3 enabled, 2 paused"));
        QCOMPARE(captionOf(metrics, "Watched Folders"), QStringLiteral("1 | folder under watch"));
        QCOMPARE(captionOf(metrics, "AI Profiles"), QStringLiteral("3 | 3 providers in use"));
        QCOMPARE(captionOf(metrics, "Tokens Used"), QStringLiteral("3K | in the last 30 days"));
        // Both lists are matched to the cards by position. Adding, removing or moving a card means
        // changing them and the count of 6 together.
        const QStringList symbols{"number", "text.alignleft", "bolt.fill", "folder", "sparkles", "tray.full"};
        const QList<NamedColor> accents{NamedColor::indigo, NamedColor::blue,   NamedColor::yellow,
                                        NamedColor::teal,   NamedColor::purple, NamedColor::orange};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(metrics.at(i).systemImage, symbols.at(i));
            QCOMPARE(metrics.at(i).accent, accents.at(i));
        }
        // Each call of compactMetrics() gives its cards new ids, so an id cannot be used to find
        // the same card in a later list.
        QVERIFY(metrics.first().id != other.compactMetrics().first().id);
        const QList<DashboardViewModel::HeroCard> heroes = other.heroCards();
        QCOMPARE(heroes.at(0).value, QStringLiteral("3"));
        // The series has 14 entries although the period is 30 days, and all three runs are in its
        // last entry.
        QCOMPARE(heroes.at(0).values.size(), 14);
        QCOMPARE(heroes.at(0).values.last(), 3.0);
        QCOMPARE(heroes.at(1).fraction, 1.0);
        QCOMPARE(heroes.at(2).value, QStringLiteral("3m"));
        QCOMPARE(heroes.at(2).values.size(), 12);
    }

    void viewAllRunsOpensTheHistoryWithoutSelectingARun()
    {
        DashboardScreenFixture f;
        DashboardViewModel model(f.sources());
        QSignalSpy section(&f.appState, &AppState::sidebarSelectionChanged);
        QSignalSpy run(&f.appState, &AppState::selectedRunIDChanged);
        model.openRunHistory();
        QCOMPARE(f.appState.sidebarSelection(), SidebarSection(SidebarSection::Kind::runHistory));
        QCOMPARE(section.size(), 1);
        // The selected run is null at the end either way; the spy shows that it was not touched on
        // the way there.
        QCOMPARE(run.size(), 0);
        QVERIFY(f.appState.selectedRunID().isNull());
    }

    // A failed read keeps what is shown and logs one line; with nothing shown, the empty figures.
    void aFailedReadKeepsTheFiguresShown()
    {
        DashboardScreenFixture f;
        f.addRun(2);
        DashboardViewModel model(f.sources());
        model.refresh();
        QVERIFY(awaitComputation(model));
        QCOMPARE(model.stats().periodRunCount, 1);

        // Renaming a column the computation reads makes the query fail while the library stays
        // open. The error names the column, which ties the logged line to this failure.
        QVERIFY(f.library.exec(QStringLiteral("ALTER TABLE runs RENAME COLUMN durationMs TO gone")));
        LogRecorder log;
        QSignalSpy changed(&model, &DashboardViewModel::statsChanged);
        // Without this the change would wait for the end of the interval instead of computing at
        // once.
        f.letTheIntervalPass();
        f.runActivity.noteRunsChanged();
        // A failed computation still sends computationFinished, so it can be awaited like a good
        // one. Only statsChanged stays away.
        QVERIFY(awaitComputation(model));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.stats().periodRunCount, 1);
        QVERIFY(model.stats().promptCount > 0);
        const QStringList lines = log.messages(AppLog::storage(), AppLog::Level::Error);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("durationMs")), qPrintable(lines.first()));

        // A second model over the same broken library has no earlier figures to keep, so the empty
        // ones remain.
        DashboardViewModel fresh(f.sources());
        fresh.refresh();
        QVERIFY(awaitComputation(fresh));
        QCOMPARE(fresh.stats().providerSummary, DashboardStats::empty().providerSummary);
        QCOMPARE(fresh.stats().promptCount, 0);
        // One line for each failed computation: one from the first model and one from this one.
        QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error).size(), 2);
    }

    // A model that goes away while it computes drops the result.
    void aModelGoneWhileComputingDropsTheResult()
    {
        DashboardScreenFixture f;
        auto model = std::make_unique<DashboardViewModel>(f.sources());
        model->refresh();
        // Destroys the model right after its computation was requested, so the work may still be
        // in the pool.
        model.reset();
        // The worker has to end before the fixture goes out of scope. The event pass after it
        // delivers any result still queued, which must not reach the destroyed model; the test
        // passes by getting through both steps.
        QVERIFY(f.pool.waitForDone(10000));
        QCoreApplication::processEvents();
    }
};

// Runs with a QCoreApplication only, so the view model has to work without a GUI application.
QTEST_GUILESS_MAIN(tst_DashboardViewModel)
#include "tst_DashboardViewModel.moc"
