/*
 * Checks that a RunSummary made from a Run can be turned back into an equal Run, and that
 * summaries compare by value. Two builders supply the extremes, a run with its fields filled and
 * one whose values are present but look absent. The tests pass such runs through RunSummary::of
 * and toRun, or change a copy and expect the summaries to differ. The distinction between an
 * absent optional and a present zero, empty or invalid value runs through all of it.
 */
#include "Models/RunSummary.h"
#include "Utilities/UuidText.h"

#include <QTest>

#include <functional>

namespace {

// Fixes the time spec to UTC so that the sample times do not depend on the zone of the machine.
QDateTime utc(qint64 milliseconds)
{
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

// A run with a value in each of the summary's fields and nothing else.
Run everyField()
{
    Run run;
    // Identifiers are generated on every call, so two calls do not give equal runs. A test that
    // needs a matching pair has to copy one run.
    run.id = UuidText::generate();
    run.promptID = UuidText::generate();
    run.promptNameSnapshot = QStringLiteral("Summarise");
    run.model = QStringLiteral("sonnet");
    run.inputSummary = QStringLiteral("notes.md, clipboard");
    run.status = RunStatus::timeout;
    run.startedAt = utc(1777105800250);
    run.completedAt = utc(1777105812345);
    // Agrees with the two times above: 1777105812345 - 1777105800250 = 12095 ms.
    run.durationMs = 12095;
    run.outputFilePath = QStringLiteral("/out/r\u00e9sum\u00e9.md");
    run.errorMessage = QStringLiteral("took too long");
    run.triggerType = RunOrigin::chained;
    run.triggerID = UuidText::generate();
    run.triggerNameSnapshot = QStringLiteral("Inbox");
    run.sessionId = QStringLiteral("s-1");
    run.sessionIdSource = QStringLiteral("stream");
    run.inputTokens = 1200;
    run.outputTokens = 640;
    run.reasoningTokens = 3;
    run.cacheReadTokens = 4;
    // A negative count and the largest qint64 must both come back unchanged. Storage that clamps
    // below zero or uses a narrower integer would fail the round trip. The total is not the sum of
    // the other counts.
    run.cacheWriteTokens = -5;
    run.totalTokens = std::numeric_limits<qint64>::max();
    run.costUsd = 0.0125;
    run.parentRunId = UuidText::generate();
    run.rootRunId = UuidText::generate();
    run.chainDepth = 2;
    return run;
}

// Present values that read like absent ones: empty texts, zeros, the null identifier, the epoch.
Run zeroValues()
{
    Run run;
    run.id = QUuid();
    // Assigning QUuid() to an optional makes it present with a null identifier inside, which is
    // not the same as std::nullopt. The later optional fields follow the same pattern.
    run.promptID = QUuid();
    run.startedAt = utc(0);
    run.completedAt = utc(0);
    run.durationMs = 0;
    // A null QString and the empty literal on the next line compare equal as texts, and both must
    // be kept as present.
    run.outputFilePath = QString();
    run.errorMessage = QStringLiteral("");
    run.triggerID = QUuid();
    run.triggerNameSnapshot = QString();
    run.sessionId = QString();
    run.sessionIdSource = QString();
    run.inputTokens = 0;
    run.outputTokens = 0;
    run.reasoningTokens = 0;
    run.cacheReadTokens = 0;
    run.cacheWriteTokens = 0;
    run.totalTokens = 0;
    run.costUsd = 0.0;
    run.parentRunId = QUuid();
    run.rootRunId = QUuid();
    return run;
}

using Change = std::function<void(Run &)>;

} // namespace

class tst_RunSummary : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsEveryFieldOfTheRunItSummarises_data()
    {
        QTest::addColumn<Run>("run");
        QTest::newRow("every field") << everyField();
        // A default Run covers the optional fields that are absent, the counterpart of the row
        // after it.
        QTest::newRow("nothing but defaults") << Run();
        QTest::newRow("present zeros and empty texts") << zeroValues();
        Run local = everyField();
        // Gives the start a local time spec instead of UTC. QDateTime's == compares instants, so a
        // start held in another spec still matches if it names the same moment.
        local.startedAt = QDateTime(QDate(2026, 4, 14), QTime(9, 5, 7, 250), Qt::LocalTime);
        QTest::newRow("a local start") << local;
        Run invalid = everyField();
        // An invalid QDateTime has no usable millisecond value, so it needs to be kept apart from
        // the epoch. The completion is present and invalid here, not absent.
        invalid.startedAt = QDateTime();
        invalid.completedAt = QDateTime();
        QTest::newRow("invalid dates") << invalid;
    }
    void keepsEveryFieldOfTheRunItSummarises()
    {
        QFETCH(Run, run);
        const RunSummary summary = RunSummary::of(run);
        // The main guarantee: unpacking a summary gives a Run equal to the one it was made from.
        QCOMPARE(summary.toRun(), run);
        // The accessors and the record agree on what is absent.
        QCOMPARE(summary.errorMessage(), run.errorMessage);
        // Presence and validity are compared separately, so an invalid completion must still
        // report has_value() as true.
        QCOMPARE(summary.completedAt().has_value(), run.completedAt.has_value());
        QCOMPARE(summary.startedAt().isValid(), run.startedAt.isValid());
        // Summarising the unpacked run again must give an equal summary, although the two were
        // built separately.
        QCOMPARE(summary, RunSummary::of(summary.toRun()));
    }

    // Summaries of different reads hold their texts in different tables; only values count.
    void equalityComparesValuesWhateverTheirTables_data()
    {
        // The start step exists for the rows that set absent against present. The full run has 3
        // reasoning tokens, so setting 0 directly would only compare 3 with 0. Clearing the field
        // in both runs first makes the pair std::nullopt against 0.
        QTest::addColumn<Change>("start"); // made to both runs first
        QTest::addColumn<Change>("change");
        // Typed as Change, not auto, because a data cell must have exactly the type of its column.
        // For the same reason the lambdas in the rows are wrapped in Change(...).
        const Change none = [](Run &) {};
        QTest::newRow("id") << none << Change([](Run &r) { r.id = UuidText::generate(); });
        QTest::newRow("name") << none << Change([](Run &r) { r.promptNameSnapshot += u'!'; });
        QTest::newRow("input summary") << none << Change([](Run &r) { r.inputSummary.clear(); });
        QTest::newRow("status") << none << Change([](Run &r) { r.status = RunStatus::failed; });
        QTest::newRow("origin") << none << Change([](Run &r) { r.triggerType = RunOrigin::automated; });
        QTest::newRow("start by a millisecond")
            << none << Change([](Run &r) { r.startedAt = r.startedAt.addMSecs(1); });
        QTest::newRow("completion absent") << none << Change([](Run &r) { r.completedAt = std::nullopt; });
        QTest::newRow("invalid completion, not absent")
            << Change([](Run &r) { r.completedAt = std::nullopt; })
            << Change([](Run &r) { r.completedAt = QDateTime(); });
        // A trailing space counts as a difference, so texts must not be trimmed before comparison.
        // Dereferencing is allowed because the full run has an error message.
        QTest::newRow("error text") << none << Change([](Run &r) { *r.errorMessage += u' '; });
        QTest::newRow("empty error, not absent") << Change([](Run &r) { r.errorMessage = std::nullopt; })
                                                 << Change([](Run &r) { r.errorMessage = QString(); });
        QTest::newRow("session source absent")
            << none << Change([](Run &r) { r.sessionIdSource = std::nullopt; });
        QTest::newRow("zero tokens, not absent") << Change([](Run &r) { r.reasoningTokens = std::nullopt; })
                                                 << Change([](Run &r) { r.reasoningTokens = 0; });
        QTest::newRow("tokens") << none << Change([](Run &r) { r.cacheWriteTokens = 6; });
        QTest::newRow("duration absent") << none << Change([](Run &r) { r.durationMs = std::nullopt; });
        QTest::newRow("zero cost, not absent")
            << Change([](Run &r) { r.costUsd = std::nullopt; }) << Change([](Run &r) { r.costUsd = 0.0; });
        QTest::newRow("null parent, not absent") << Change([](Run &r) { r.parentRunId = std::nullopt; })
                                                 << Change([](Run &r) { r.parentRunId = QUuid(); });
        QTest::newRow("root") << none << Change([](Run &r) { r.rootRunId = UuidText::generate(); });
        QTest::newRow("prompt absent") << none << Change([](Run &r) { r.promptID = std::nullopt; });
        QTest::newRow("trigger absent") << none << Change([](Run &r) { r.triggerID = std::nullopt; });
        QTest::newRow("depth") << none << Change([](Run &r) { r.chainDepth = 0; });
    }
    void equalityComparesValuesWhateverTheirTables()
    {
        QFETCH(Change, start);
        QFETCH(Change, change);
        Run base = everyField();
        start(base);
        // The copy is taken after the start step, so the two runs differ only by the change,
        // generated identifiers included.
        Run changed = base;
        change(changed);
        // Two summaries built separately from one run must be equal. Without this, an operator
        // that never finds equality would pass the checks below.
        QCOMPARE(RunSummary::of(base), RunSummary::of(base));
        QVERIFY(!(RunSummary::of(base) == RunSummary::of(changed)));
        // Compared the other way round as well, because an absent value may sit on either side.
        QVERIFY(!(RunSummary::of(changed) == RunSummary::of(base)));
    }

    // A summary made without a record reads as Run's defaults, empty texts included.
    void anEmptySummaryReadsAsTheDefaultRun()
    {
        const RunSummary empty;
        QCOMPARE(empty.toRun(), Run());
        // Having no record and having a record full of defaults must be indistinguishable to ==.
        QCOMPARE(empty, RunSummary::of(Run()));
        QVERIFY(empty.promptNameSnapshot().isEmpty());
        // The session identifier reads as absent, whereas the prompt name, which is not optional,
        // reads as an empty text.
        QVERIFY(!empty.sessionId());
    }
};

// Supplies main() with a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(tst_RunSummary)
#include "tst_RunSummary.moc"
