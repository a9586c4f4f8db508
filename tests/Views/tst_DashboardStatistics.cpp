// The dashboard's figures from one statistics read, checked case by case and each against a plain
// implementation of the same rules over the repositories' full reads.
#include "DashboardLibrary.h"

#include "Storage/LibraryStatisticsRepository.h"
#include "Storage/PromptRepository.h"
#include "Utilities/UnicodeText.h"
#include "Views/Dashboard/DashboardStatistics.h"
#include "support/LogRecorder.h"

#include <QLocale>
#include <QSet>
#include <QTest>

#include <functional>
#include <limits>
#include <tuple>

namespace {

// Namespace constants, so they exist before any case is built and serve as defaults in Case.
// Whether the Berlin zone is known depends on the platform's time zone data, which initTestCase
// checks first.
const QTimeZone utc(QByteArrayLiteral("UTC"));
const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
// A moment in mid-afternoon rather than midnight, so that a period start (15 March 15:30 for 30
// days) never coincides with the start of a usage day.
const QDateTime defaultNow(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC);

// The figures as the rules state them: every prompt, project, profile and trigger read in full,
// the period's runs and the five newest runs read as whole rows, and everything counted here.
DashboardStats reference(const DashboardLibrary &library, qint64 days, const QDateTime &now,
                         const QTimeZone &zone)
{
    const QDateTime local = now.toTimeZone(zone);
    // Days are stepped in the local zone, which keeps the time of day across a clock change. From
    // 31 March 12:00 in Berlin, 30 days back is 1 March 12:00, which is 719 hours and not 720.
    QDateTime periodStart = local.addDays(-days);
    if (!periodStart.isValid())
        periodStart = now;
    const auto prompts = library.promptRepository().fetchPrompts();
    const auto projects = library.projectRepository().fetchProjects();
    const auto profiles = library.profileRepository().fetchAllAIProfiles();
    const auto triggers = library.triggerRepository().fetchAllTriggers();
    const auto periodRuns = library.runRepository().fetchRunsSince(periodStart);
    const auto recentRuns = library.runRepository().fetchRecentRuns(5);
    // Any failed read ends here with the empty figures, so the optionals below can be dereferenced
    // without further checks.
    if (!prompts || !projects || !profiles || !triggers || !periodRuns || !recentRuns)
        return DashboardStats::empty();

    DashboardStats stats;
    qint64 finished = 0;
    qint64 succeeded = 0;
    for (const Run &run : *periodRuns) {
        // Queued and running runs stay out of both numbers of the rate. With two succeeded, one
        // cancelled and one running run the rate is 2 / 3, although periodRunCount is 4.
        if (isTerminal(run.status)) {
            ++finished;
            succeeded += run.status == RunStatus::succeeded ? 1 : 0;
        }
    }
    // Without a finished run there is nothing to divide by, and the rate is 0.0 instead of NaN,
    // which would compare unequal even to itself.
    stats.successRate = finished == 0 ? 0.0 : double(succeeded) / double(finished);
    stats.triggerCount = triggers->size();
    QSet<QString> folders;
    for (const Trigger &trigger : *triggers) {
        stats.enabledTriggerCount += trigger.enabled ? 1 : 0;
        if (trigger.watchedFolder) {
            // Paths count once after trimming, so "/home/ada/Inbox" and "  /home/ada/Inbox\n" are
            // one folder. The comparison keeps case, and disabled triggers contribute their
            // folders as well.
            const QString path = UnicodeText::trimmed(trigger.watchedFolder->folderPath);
            if (!path.isEmpty())
                folders.insert(path);
        }
    }
    stats.watchedFolderCount = folders.size();
    stats.aiAgentCount = profiles->size();
    QSet<QString> labels;
    // The set holds display labels, so two profiles on the same backend leave a single entry while
    // aiAgentCount still counts both.
    for (const AIProfile &profile : *profiles)
        labels.insert(label(profile.backend));
    // One label is shown by itself; from two on only the number appears, formatted by the default
    // locale that initTestCase fixes.
    stats.providerSummary = labels.isEmpty() ? QStringLiteral("No providers configured")
                            : labels.size() == 1
                                ? *labels.cbegin()
                                : QLocale().toString(labels.size()) + QStringLiteral(" providers in use");
    stats.promptCount = prompts->size();
    stats.projectCount = projects->size();
    // Project names are found in two steps, from prompt id to project id and from project id to
    // name. Either step can miss, which the recent runs below have to allow for.
    QHash<QUuid, QUuid> promptProject;
    for (const Prompt &prompt : *prompts)
        promptProject.insert(prompt.id, prompt.projectID);
    QHash<QUuid, QString> projectName;
    for (const Project &project : *projects)
        projectName.insert(project.id, project.name);
    stats.periodRunCount = periodRuns->size();
    for (const Run &run : *periodRuns) {
        // A run without a duration or token count adds nothing. These are plain additions that do
        // not saturate, so the reference suits only totals that fit in 64 bits;
        // sumsSaturateAtTheLimit compares with fixed values instead.
        stats.periodDurationMs += run.durationMs.value_or(0);
        stats.periodTokenCount += run.totalTokens.value_or(0);
    }
    stats.periodDayCount = days;
    for (const Run &run : *recentRuns) {
        // The initialiser is positional and must follow the field order of DashboardRunSummary.
        // The two empty strings hold the places of projectName and icon, which are set below.
        DashboardRunSummary summary{run.id,     run.promptNameSnapshot, QString(),
                                    run.status, run.startedAt,          QString()};
        // The label for a run whose project cannot be found. A trigger name is used exactly as
        // stored, spaces included, and an absent or empty one becomes "Automated".
        const QString origin = run.triggerType == RunOrigin::manual ? QStringLiteral("Manual")
                               : run.triggerType == RunOrigin::chained
                                   ? QStringLiteral("Chained")
                                   : (run.triggerNameSnapshot && !run.triggerNameSnapshot->isEmpty()
                                          ? *run.triggerNameSnapshot
                                          : QStringLiteral("Automated"));
        summary.projectName = origin;
        // The project name replaces the origin only if both the prompt and its project still
        // exist. A run whose prompt was deleted therefore keeps a label such as "Manual".
        if (run.promptID && promptProject.contains(*run.promptID) &&
            projectName.contains(promptProject.value(*run.promptID)))
            summary.projectName = projectName.value(promptProject.value(*run.promptID));
        // The icon follows the origin alone, whatever name was chosen above: a chained run with a
        // known project shows the project's name beside the chained icon.
        summary.icon = run.triggerType == RunOrigin::manual ? QStringLiteral("doc.text")
                       : run.triggerType == RunOrigin::automated
                           ? QStringLiteral("bolt")
                           : QStringLiteral("chevron.left.forwardslash.chevron.right");
        stats.recentRuns.append(summary);
    }
    // The day is the local one in the given zone, and startOfDay also copes with zones where a
    // clock change skips midnight.
    const QDateTime today = local.date().startOfDay(zone);
    QHash<QDateTime, QList<Run>> byDay;
    // Runs are grouped by the start of their local day, the same kind of value the loop below
    // looks up. Only the period's runs are grouped, so usage days before a short period stay at
    // zero.
    for (const Run &run : *periodRuns)
        byDay[run.startedAt.toTimeZone(zone).date().startOfDay(zone)].append(run);
    // Fourteen days, oldest first and ending today: for 14 April, i = 0 gives 1 April and i = 13
    // gives 14 April. A day without runs gets an empty list from value() and still adds a point of
    // zeros.
    for (int i = 0; i < 14; ++i) {
        const QDateTime date = today.addDays(i - 13);
        DashboardUsagePoint point{QUuid::createUuid(), date, 0, 0, 0};
        for (const Run &run : byDay.value(date)) {
            point.tokens += run.totalTokens.value_or(0);
            point.durationMs += run.durationMs.value_or(0);
            ++point.runCount;
        }
        stats.usagePoints.append(point);
    }
    for (const DashboardUsagePoint &point : stats.usagePoints)
        stats.runSparkline.append(double(point.runCount));
    // The bars cover only the last 12 points, so with 14 points the loop starts at index 2. The
    // lower bound of 0 keeps the index valid should there be fewer than 12.
    for (qsizetype i = qMax<qsizetype>(0, stats.usagePoints.size() - 12); i < stats.usagePoints.size(); ++i)
        stats.runtimeBars.append(double(stats.usagePoints.at(i).durationMs));
    return stats;
}

// Every field but the points' fresh ids.
void compareStats(const DashboardStats &actual, const DashboardStats &expected)
{
    // A failing QCOMPARE returns from this function only, not from its caller, so the first
    // difference ends the comparison and nothing that relies on equality may follow the call.
    QCOMPARE(actual.triggerCount, expected.triggerCount);
    QCOMPARE(actual.enabledTriggerCount, expected.enabledTriggerCount);
    QCOMPARE(actual.watchedFolderCount, expected.watchedFolderCount);
    QCOMPARE(actual.promptCount, expected.promptCount);
    QCOMPARE(actual.projectCount, expected.projectCount);
    QCOMPARE(actual.aiAgentCount, expected.aiAgentCount);
    QCOMPARE(actual.providerSummary, expected.providerSummary);
    QCOMPARE(actual.successRate, expected.successRate);
    QCOMPARE(actual.periodRunCount, expected.periodRunCount);
    QCOMPARE(actual.periodDurationMs, expected.periodDurationMs);
    QCOMPARE(actual.periodTokenCount, expected.periodTokenCount);
    QCOMPARE(actual.periodDayCount, expected.periodDayCount);
    QCOMPARE(actual.recentRuns, expected.recentRuns);
    // The sizes must agree before the loop, which uses the actual list's length to index the
    // expected one.
    QCOMPARE(actual.usagePoints.size(), expected.usagePoints.size());
    for (qsizetype i = 0; i < actual.usagePoints.size(); ++i) {
        const DashboardUsagePoint &a = actual.usagePoints.at(i);
        const DashboardUsagePoint &e = expected.usagePoints.at(i);
        QCOMPARE(a.date, e.date);
        QCOMPARE(a.tokens, e.tokens);
        QCOMPARE(a.runCount, e.runCount);
        QCOMPARE(a.durationMs, e.durationMs);
    }
    QCOMPARE(actual.runSparkline, expected.runSparkline);
    QCOMPARE(actual.runtimeBars, expected.runtimeBars);
}

// One row of the table. arrange fills a new library, given the same now that the figures are
// computed with, and check then states the expected values by hand. The members are initialised by
// position, so their order matters to each entry.
struct Case {
    qint64 days = 30;
    QDateTime now = defaultNow;
    QTimeZone zone = utc;
    std::function<void(DashboardLibrary &, const QDateTime &)> arrange;
    std::function<void(const DashboardStats &, const DashboardLibrary &)> check;
};

// The table is created on first use and filled in initTestCase, which Qt Test runs before it asks
// for the data rows. Inserting a name twice would replace the earlier case, so names must be
// unique.
QHash<QString, Case> &cases()
{
    static QHash<QString, Case> table;
    return table;
}

using Spec = DashboardLibrary::RunSpec;

// Sets only the time and status; the other fields keep the defaults of RunSpec. Several cases lean
// on those: four such runs are expected to total 4 * 60000 ms and 4000 tokens.
Spec at(const QDateTime &startedAt, RunStatus status = RunStatus::succeeded)
{
    Spec spec;
    spec.startedAt = startedAt;
    spec.status = status;
    return spec;
}

} // namespace

// Cases that the reference can also compute live in the table and run through
// figuresEqualTheRules. The remaining slots build their own library, because they examine
// overflow, stored data, errors, query plans or extreme dates.
class tst_DashboardStatistics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The provider summary formats its number with the default locale, so a fixed one keeps
        // the expected texts independent of the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A failure here stops the whole test class, so the Berlin case cannot run with an invalid
        // zone.
        QVERIFY(berlin.isValid());

        // A new library already holds projects and prompts, as the recent runs case shows by using
        // them, so this case has to clear it first.
        cases().insert(
            "empty library",
            {30, defaultNow, utc, [](DashboardLibrary &l, const QDateTime &) { l.clear(); },
             [](const DashboardStats &s, const DashboardLibrary &) {
                 QCOMPARE(s.promptCount + s.projectCount + s.aiAgentCount, 0);
                 QCOMPARE(s.triggerCount + s.watchedFolderCount, 0);
                 QCOMPARE(s.providerSummary, QStringLiteral("No providers configured"));
                 QCOMPARE(s.successRate, 0.0);
                 QVERIFY(s.recentRuns.isEmpty());
                 QCOMPARE(s.usagePoints.size(), 14);
                 QCOMPARE(s.usagePoints.first().date, QDateTime(QDate(2026, 4, 1), QTime(0, 0), Qt::UTC));
                 QCOMPARE(s.usagePoints.last().date, QDateTime(QDate(2026, 4, 14), QTime(0, 0), Qt::UTC));
                 // Parentheses matter here: they build 14 zeros, whereas braces would make a list
                 // of the two values 14 and 0.
                 QCOMPARE(s.runSparkline, QList<double>(14, 0.0));
                 QCOMPARE(s.runtimeBars, QList<double>(12, 0.0));
                 QCOMPARE(s.periodDayCount, 30);
             }});
        // Neither status is terminal, so the number of finished runs is 0 and the rate takes its
        // special value, while both runs still count for the period.
        cases().insert("unfinished runs count but give no rate",
                       {30, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &now) {
                            l.addRun(at(now.addSecs(-60), RunStatus::queued));
                            l.addRun(at(now.addSecs(-120), RunStatus::running));
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.periodRunCount, 2);
                            QCOMPARE(s.successRate, 0.0);
                        }});
        cases().insert("two of three finished runs succeeded",
                       {30, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &now) {
                            l.addRun(at(now.addDays(-1)));
                            l.addRun(at(now.addDays(-2)));
                            l.addRun(at(now.addDays(-3), RunStatus::cancelled));
                            l.addRun(at(now.addSecs(-5), RunStatus::running));
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.successRate, 2.0 / 3.0);
                            QCOMPARE(s.periodRunCount, 4);
                            QCOMPARE(s.periodDurationMs, 4 * 60000);
                            QCOMPARE(s.periodTokenCount, 4000);
                        }});
        cases().insert("an unknown status reads as queued",
                       {30, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &now) {
                            const Run odd = l.addRun(at(now.addDays(-1), RunStatus::failed));
                            l.addRun(at(now.addDays(-2)));
                            // The text is written by SQL because RunStatus has no value for it.
                            // Read as queued, the run is no longer finished, so the rate is 1 of
                            // 1; had it stayed failed, the rate would be 0.5.
                            l.exec(QStringLiteral("UPDATE runs SET status = 'paused' WHERE id = '%1'")
                                       .arg(UuidText::format(odd.id)));
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.periodRunCount, 2);
                            QCOMPARE(s.successRate, 1.0);
                            // The altered run is one day old and the other two, so it comes first
                            // in the list.
                            QCOMPARE(s.recentRuns.first().status, RunStatus::queued);
                        }});
        // The period starts at the same time of day, N days back, and includes its first instant.
        cases().insert("the period's bounds", {30, defaultNow, utc,
                                               [](DashboardLibrary &l, const QDateTime &now) {
                                                   // With now at 14 April 15:30 the period starts on 15
                                                   // March at 15:30. The run at that instant counts;
                                                   // the one a millisecond earlier does not.
                                                   l.addRun(at(now.addDays(-30)));
                                                   l.addRun(at(now.addDays(-30).addMSecs(-1)));
                                                   l.addRun(at(now.addDays(-31)));
                                               },
                                               [](const DashboardStats &s, const DashboardLibrary &) {
                                                   QCOMPARE(s.periodRunCount, 1);
                                               }});
        cases().insert("seven days: the period cuts the usage days",
                       {7, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &now) {
                            // These runs fall on 1 to 6 April, within the 14 usage days but before
                            // the period, so points 0 to 5 must stay at zero.
                            for (int day = 13; day >= 8; --day)
                                l.addRun(at(now.addDays(-day)));
                            // The period begins on 7 April at 15:30, in the middle of usage point
                            // 6. This run lies a minute before it and is dropped; the next two lie
                            // after it and give that day its count of 2.
                            l.addRun(at(now.addDays(-7).addSecs(-60)));
                            l.addRun(at(now.addDays(-7).addSecs(60)));
                            l.addRun(at(now.addDays(-7).addSecs(3600)));
                            l.addRun(at(now));
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.periodRunCount, 3);
                            for (int i = 0; i < 6; ++i)
                                QCOMPARE(s.usagePoints.at(i).runCount, 0);
                            QCOMPARE(s.usagePoints.at(6).runCount, 2);
                            QCOMPARE(s.usagePoints.at(13).runCount, 1);
                            QCOMPARE(s.periodDayCount, 7);
                        }});
        cases().insert("backends: one, the same twice, two",
                       {30, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &) {
                            l.addProfile(QStringLiteral("Claude A"), AIBackend::claudeCLI);
                            l.addProfile(QStringLiteral("Claude B"), AIBackend::claudeCLI);
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.aiAgentCount, 2);
                            QCOMPARE(s.providerSummary, QStringLiteral("Claude CLI"));
                        }});
        cases().insert("backends: two in use",
                       {30, defaultNow, utc,
                        [](DashboardLibrary &l, const QDateTime &) {
                            l.addProfile(QStringLiteral("Claude"), AIBackend::claudeCLI);
                            l.addProfile(QStringLiteral("Gemini"), AIBackend::geminiCLI);
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            QCOMPARE(s.providerSummary, QStringLiteral("2 providers in use"));
                        }});
        cases().insert(
            "watched folders",
            {30, defaultNow, utc,
             [](DashboardLibrary &l, const QDateTime &) {
                 // Five triggers give two folders: the first two are equal once trimmed, the
                 // capitals make a second path, and the blank path and the missing rule add none.
                 // Three of the five are enabled.
                 l.addTrigger(QStringLiteral("Inbox"), true, QStringLiteral("/home/ada/Inbox"));
                 l.addTrigger(QStringLiteral("Inbox again"), false, QStringLiteral("  /home/ada/Inbox\n"));
                 l.addTrigger(QStringLiteral("Inbox in capitals"), true, QStringLiteral("/home/ada/INBOX"));
                 l.addTrigger(QStringLiteral("Blank"), true, QStringLiteral("   "));
                 l.addTrigger(QStringLiteral("No rules"), false, std::nullopt);
             },
             [](const DashboardStats &s, const DashboardLibrary &) {
                 QCOMPARE(s.triggerCount, 5);
                 QCOMPARE(s.enabledTriggerCount, 3);
                 QCOMPARE(s.watchedFolderCount, 2);
             }});
        cases().insert(
            "recent runs: project names and origin labels",
            {30, defaultNow, utc,
             [](DashboardLibrary &l, const QDateTime &now) {
                 Spec manual = at(now.addSecs(-50));
                 manual.promptID = l.marketingPrompt.id;
                 l.addRun(manual);
                 Spec deleted = at(now.addSecs(-40));
                 // A fresh id that matches no prompt stands for a deleted one, so the run falls
                 // back to "Manual".
                 deleted.promptID = QUuid::createUuid();
                 l.addRun(deleted);
                 Spec unnamed = at(now.addSecs(-30));
                 unnamed.origin = RunOrigin::automated;
                 unnamed.triggerName = QString();
                 l.addRun(unnamed);
                 Spec named = at(now.addSecs(-20));
                 named.origin = RunOrigin::automated;
                 named.triggerName = QStringLiteral(" Inbox ");
                 l.addRun(named);
                 Spec chained = at(now.addSecs(-10));
                 chained.origin = RunOrigin::chained;
                 chained.promptID = l.researchPrompts.at(1).id;
                 l.addRun(chained);
                 // Added last but started first, this is the sixth newest run and must drop out of
                 // the five. That shows the list goes by start time and not by order of insertion.
                 l.addRun(at(now.addSecs(-60)));
             },
             [](const DashboardStats &s, const DashboardLibrary &l) {
                 QCOMPARE(s.recentRuns.size(), 5);
                 const QStringList names{"Research", " Inbox ", "Automated", "Manual", "Marketing"};
                 const QStringList icons{"chevron.left.forwardslash.chevron.right", "bolt", "bolt",
                                         "doc.text", "doc.text"};
                 for (int i = 0; i < 5; ++i) {
                     QCOMPARE(s.recentRuns.at(i).projectName, names.at(i));
                     QCOMPARE(s.recentRuns.at(i).icon, icons.at(i));
                 }
                 // The fifth run added is the chained one, started ten seconds before now, so it
                 // must lead the list.
                 QCOMPARE(s.recentRuns.first().id, l.runs.at(4).id);
             }});
        // 29 March 2026 has 23 hours in Berlin: its runs are those of its real start and end.
        cases().insert("a day of a clock change",
                       {30, QDateTime(QDate(2026, 3, 31), QTime(12, 0), berlin), berlin,
                        [](DashboardLibrary &l, const QDateTime &) {
                            // In UTC, 29 March in Berlin lasts from 23:00 on the 28th to 22:00 on
                            // the 29th. A day taken as 24 hours from its start would also claim
                            // the run at 00:00 on the 30th and count 4 instead of 3.
                            l.addRun(at(QDateTime(QDate(2026, 3, 28), QTime(23, 59), berlin)));
                            l.addRun(at(QDateTime(QDate(2026, 3, 29), QTime(0, 0), berlin)));
                            l.addRun(at(QDateTime(QDate(2026, 3, 29), QTime(3, 30), berlin)));
                            l.addRun(at(QDateTime(QDate(2026, 3, 29), QTime(23, 59), berlin)));
                            l.addRun(at(QDateTime(QDate(2026, 3, 30), QTime(0, 0), berlin)));
                        },
                        [](const DashboardStats &s, const DashboardLibrary &) {
                            // The last point, 13, is 31 March, which puts 29 March at index 11 and
                            // its neighbours at 10 and 12.
                            const DashboardUsagePoint &day = s.usagePoints.at(11);
                            QCOMPARE(day.date, QDateTime(QDate(2026, 3, 29), QTime(0, 0), berlin));
                            QCOMPARE(day.runCount, 3);
                            QCOMPARE(s.usagePoints.at(10).runCount, 1);
                            QCOMPARE(s.usagePoints.at(12).runCount, 1);
                        }});
    }

    void figuresEqualTheRules_data()
    {
        // Only the name travels through the data table; the test looks up the case itself,
        // functions included, by that name.
        QTest::addColumn<QString>("name");
        QStringList names = cases().keys();
        // QHash gives its keys in no fixed order, so sorting keeps the order of the rows the same
        // from run to run.
        names.sort();
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
    }
    void figuresEqualTheRules()
    {
        QFETCH(QString, name);
        const Case &c = cases()[name];
        DashboardLibrary library;
        c.arrange(library, c.now);
        auto computed =
            computeDashboardStats(LibraryStatisticsRepository(library.pool()), c.days, c.now, c.zone);
        QVERIFY2(computed, computed ? "" : qPrintable(computed.error().description()));
        c.check(*computed, library);
        // A failed QCOMPARE inside check leaves only that lambda. Without this test the slot would
        // go on to the reference and bury the first failure under a second one.
        if (QTest::currentTestFailed())
            return;
        compareStats(*computed, reference(library, c.days, c.now, c.zone));
    }

    // A total past 64 bits saturates instead of failing the read.
    void sumsSaturateAtTheLimit()
    {
        DashboardLibrary library;
        const QDateTime now(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC);
        constexpr qint64 top = std::numeric_limits<qint64>::max();
        for (int i = 0; i < 3; ++i) {
            Spec spec = at(now.addSecs(-60 * (i + 1)));
            // Two of these durations already pass the limit. Two token counts of top / 2 reach
            // only top - 1, so there the third run is the one that passes it.
            spec.durationMs = top - 5;
            spec.totalTokens = top / 2;
            library.addRun(spec);
        }
        auto computed = computeDashboardStats(LibraryStatisticsRepository(library.pool()), 30, now, utc);
        QVERIFY2(computed, computed ? "" : qPrintable(computed.error().description()));
        QCOMPARE(computed->periodDurationMs, top);
        QCOMPARE(computed->periodTokenCount, top);
        // All three runs lie within three minutes before now and so on the same day, which makes
        // that day's own sum saturate too.
        QCOMPARE(computed->usagePoints.last().durationMs, top);
        QCOMPARE(computed->periodRunCount, 3);
    }

    // Counting profiles moves no typed key out of the library and writes nothing.
    void profilesAreCountedWithoutMovingKeys()
    {
        DashboardLibrary library;
        library.addProfile(QStringLiteral("API"), AIBackend::openAICompatibleAPI,
                           {{QStringLiteral("apiKey"), QStringLiteral("sk-typed")}});
        // The rows are read as raw text, with settings and update time joined, so a moved key and
        // a mere rewrite with a new time would both show in the comparison.
        const auto before = library.pool()->read([](DatabaseConnection &db) {
            return db.fetchTexts(QStringLiteral("SELECT config || updatedAt FROM ai_profiles"));
        });
        QVERIFY(before);
        // The key must be in the row beforehand, or equal texts afterwards would prove nothing
        // about it staying there.
        QVERIFY(before->first().contains(QStringLiteral("sk-typed")));
        auto computed = computeDashboardStats(LibraryStatisticsRepository(library.pool()), 30,
                                              QDateTime::currentDateTimeUtc(), utc);
        QVERIFY(computed);
        QCOMPARE(computed->aiAgentCount, 1);
        QCOMPARE(computed->providerSummary, QStringLiteral("OpenAI-compatible API"));
        const auto after = library.pool()->read([](DatabaseConnection &db) {
            return db.fetchTexts(QStringLiteral("SELECT config || updatedAt FROM ai_profiles"));
        });
        QCOMPARE(*after, *before);
    }

    void aFailedReadIsReported()
    {
        DashboardLibrary library;
        // Renaming the column makes a statement that names totalTokens fail in SQLite, which gives
        // a real read error without damaging the file.
        QVERIFY(library.exec(QStringLiteral("ALTER TABLE runs RENAME COLUMN totalTokens TO tokensGone")));
        auto computed = computeDashboardStats(LibraryStatisticsRepository(library.pool()), 30,
                                              QDateTime::currentDateTimeUtc(), utc);
        QVERIFY(!computed);
        // The database's own message has to reach the caller, so the description must name the
        // missing column.
        QVERIFY(computed.error().description().contains(QStringLiteral("totalTokens")));
    }

    // The totals and the recent runs are read from indexes alone: the rows, with their long outputs,
    // stay unread.
    void theTotalsAndRecentRunsReadOnlyIndexes()
    {
        DashboardLibrary library;
        const QDateTime now(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC);
        const QList<QDateTime> bounds = dashboardDayBounds(now.date(), 14, utc);
        SqlArguments days;
        // The 13 inner bounds that separate the 14 days come first, followed by the outer two.
        // Arguments are bound by position, so this order has to match the statement.
        for (int i = 1; i < 14; ++i)
            days.append(bounds.at(i));
        days << bounds.first() << bounds.last();
        const QString totals = QStringLiteral("COVERING INDEX runs_started_totals_idx");
        // COVERING in a SQLite plan means that the index holds every column the query needs, so
        // the table is not visited. The expected texts name the indexes, and renaming one means
        // changing them here as well.
        for (const auto &[sql, arguments, index] :
             {std::tuple{LibraryStatisticsRepository::periodTotalsSql(), SqlArguments{now.addDays(-30)},
                         totals},
              std::tuple{LibraryStatisticsRepository::dayTotalsSql(14), days, totals},
              std::tuple{LibraryStatisticsRepository::recentRunsSql(), SqlArguments{5},
                         QStringLiteral("SCAN runs USING COVERING INDEX runs_started_summary_idx")}}) {
            // EXPLAIN QUERY PLAN returns the plan as rows without running the query, so the
            // library needs no runs for this.
            auto plan = library.pool()->read([&](DatabaseConnection &db) {
                return db.fetchRows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, arguments);
            });
            QVERIFY(plan);
            QStringList details;
            for (const Row &row : *plan)
                details.append(*row.valueNamed(QStringLiteral("detail"))->textValue());
            // The plan can have several rows, so they are joined before the search, and the whole
            // plan is printed if the index is not in it.
            QVERIFY2(details.join(QLatin1Char('\n')).contains(index),
                     qPrintable(details.join(QStringLiteral(" | "))));
        }
    }

    // Retention beyond every storable date still reads the whole history.
    void aVeryLongPeriodTakesEveryRun()
    {
        DashboardLibrary library;
        const QDateTime now(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC);
        library.addRun(at(QDateTime(QDate(1990, 1, 1), QTime(0, 0), Qt::UTC)));
        library.addRun(at(now));
        // Ten million days reach back more than 27,000 years, to a start long before year 1. The
        // run from 1990 must still count as later than that.
        auto computed =
            computeDashboardStats(LibraryStatisticsRepository(library.pool()), 10'000'000, now, utc);
        QVERIFY(computed);
        QCOMPARE(computed->periodRunCount, 2);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DashboardStatistics)
#include "tst_DashboardStatistics.moc"
