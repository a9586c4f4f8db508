// The run repository on real library files: summaries, the query-built reads, saves and the
// retention purge.
#include "RepositoryTestSupport.h"
#include "Storage/RunArtifactRecord.h"
#include "Storage/RunRepository.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "support/LogRecorder.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace RepositoryTestSupport;

namespace {

Run fullRun()
{
    Run value = run(1, 30);
    value.promptID = uuid(50);
    value.promptSnapshot = QStringLiteral("the text as sent");
    value.promptDataSnapshot = QByteArray("{\"name\":\"P\"}");
    value.requestSnapshot = QStringLiteral("claude -p");
    value.aiProfileSnapshot = QByteArray("{}");
    value.inputSnapshot = QByteArray("[]");
    value.variableValuesSnapshot = QByteArray("{\"a\":\"b\"}");
    value.completedAt = at(31, 250);
    value.durationMs = 1250;
    value.output = QStringLiteral("the output");
    value.outputFilePath = QStringLiteral("/tmp/out.md");
    value.errorMessage = QStringLiteral("warning");
    value.fullErrorMessage = QStringLiteral("warning, whole");
    value.triggerType = RunOrigin::automated;
    value.triggerID = uuid(60);
    value.triggerNameSnapshot = QStringLiteral("Inbox");
    value.rawJsonResult = QStringLiteral("{\"result\":1}");
    value.sessionId = QStringLiteral("s-1");
    value.sessionIdSource = QStringLiteral("cli");
    value.inputTokens = 10;
    value.outputTokens = 20;
    value.reasoningTokens = 3;
    value.cacheReadTokens = 4;
    value.cacheWriteTokens = 5;
    value.totalTokens = 42;
    value.tokenMetadataJson = QStringLiteral("{}");
    value.cliReportedDurationMs = 1200;
    value.cliReportedApiDurationMs = 1100;
    value.cliTimingMetadataJson = QStringLiteral("{}");
    value.costUsd = 0.0125;
    value.costMetadataJson = QStringLiteral("{}");
    value.parsedTextOutput = QStringLiteral("parsed");
    value.cliJsonParseStatus = CLIJsonParseStatus::partial;
    value.cliJsonParseError = QStringLiteral("truncated");
    value.parentRunId = uuid(70);
    value.rootRunId = uuid(71);
    value.chainDepth = 2;
    return value;
}

QUuid idOf(const Run &run)
{
    return run.id;
}
QUuid idOf(const RunSummary &run)
{
    return run.id();
}

template <class Value> QList<QUuid> ids(const Expected<QList<Value>, DatabaseError> &runs)
{
    QList<QUuid> list;
    if (runs) {
        for (const Value &r : *runs)
            list.append(idOf(r));
    }
    return list;
}

} // namespace

class tst_RunRepository : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void summaryLeavesHeavyFieldsEmpty();
    void summaryStatement();
    void summaryReadsOnlyAnIndex();
    void promptSummariesReadOnlyIndexes();
    void sessionFiguresReadOnlyTheSessionIndex();
    void summaryLimits();
    void summaryReadsStoredFormsAsWholeRecords_data();
    void summaryReadsStoredFormsAsWholeRecords();
    void summaryTextsAcrossRows();
    void unknownStatusAndOrigin_data();
    void unknownStatusAndOrigin();
    void queryReads();
    void chainRuns();
    void saveInsertsThenUpdates();
    void everyStoredTextIsKeptExactly();
    void retention_data();
    void retention();
    void damagedRowsAreSkipped();
};

void tst_RunRepository::summaryLeavesHeavyFieldsEmpty()
{
    Library lib;
    RunRepository repository(lib.pool);
    const Run full = fullRun();
    QVERIFY(repository.saveRun(full));

    const auto summaries = repository.fetchRunSummaries();
    QVERIFY(summaries);
    QCOMPARE(summaries->size(), 1);
    Run expected = full;
    expected.promptSnapshot.clear();
    expected.output.clear();
    expected.promptDataSnapshot = std::nullopt;
    expected.requestSnapshot = std::nullopt;
    expected.aiProfileSnapshot = std::nullopt;
    expected.inputSnapshot = std::nullopt;
    expected.variableValuesSnapshot = std::nullopt;
    expected.rawJsonResult = std::nullopt;
    expected.tokenMetadataJson = std::nullopt;
    expected.cliReportedDurationMs = std::nullopt;
    expected.cliReportedApiDurationMs = std::nullopt;
    expected.cliTimingMetadataJson = std::nullopt;
    expected.costMetadataJson = std::nullopt;
    expected.parsedTextOutput = std::nullopt;
    expected.cliJsonParseStatus = std::nullopt;
    expected.cliJsonParseError = std::nullopt;
    expected.fullErrorMessage = std::nullopt;
    QCOMPARE(summaries->first().toRun(), expected);
    QCOMPARE(summaries->first(), RunSummary::of(full));

    const auto whole = repository.fetchRun(full.id);
    QVERIFY(whole && *whole);
    QCOMPARE(**whole, full);
}

void tst_RunRepository::summaryStatement()
{
    // A row whose start is no date fails the read, and the error names the statement.
    Library lib;
    QVERIFY(lib.insert(RunRecord(run(1, 0))));
    QVERIFY(lib.exec("UPDATE runs SET startedAt = 'soon'"));
    const auto summaries = RunRepository(lib.pool).fetchRunSummaries();
    QVERIFY(!summaries);
    QCOMPARE(
        summaries.error().sql,
        QStringLiteral("SELECT id, promptID, promptNameSnapshot, model, inputSummary, status,\n"
                       "       startedAt, completedAt, durationMs, outputFilePath, errorMessage,\n"
                       "       triggerType, triggerID, triggerNameSnapshot, sessionId, sessionIdSource,\n"
                       "       inputTokens, outputTokens, reasoningTokens, cacheReadTokens,\n"
                       "       cacheWriteTokens, totalTokens, costUsd, parentRunId, rootRunId, chainDepth\n"
                       "FROM runs\n"
                       "ORDER BY startedAt DESC\n"
                       "LIMIT ?"));
}

// The summaries come from an index in start order: the rows, whose long outputs lie before most of
// the listed columns, stay unread, however long the outputs.
void tst_RunRepository::summaryReadsOnlyAnIndex()
{
    Library lib;
    Run longRun = fullRun();
    longRun.output = QString(300'000, QLatin1Char('o'));
    longRun.parsedTextOutput = longRun.output;
    QVERIFY(RunRepository(lib.pool).saveRun(longRun));
    QVERIFY(RunRepository(lib.pool).saveRun(run(2, 40)));
    auto plan = lib.pool->read([](DatabaseConnection &db) {
        return db.fetchRows(QStringLiteral("EXPLAIN QUERY PLAN ") + RunRepository::runSummariesSql(), {500});
    });
    QVERIFY(plan);
    QStringList details;
    for (const Row &row : *plan)
        details.append(*row.valueNamed(QStringLiteral("detail"))->textValue());
    QCOMPARE(details, QStringList{"SCAN runs USING COVERING INDEX runs_started_summary_idx"});

    const auto summaries = RunRepository(lib.pool).fetchRunSummaries();
    QVERIFY(summaries);
    QCOMPARE(ids(summaries), (QList<QUuid>{uuid(2), longRun.id}));
    QCOMPARE(summaries->last(), RunSummary::of(longRun));
    QCOMPARE(**RunRepository(lib.pool).fetchRun(longRun.id), longRun);
}

// A prompt's newest runs, as the editor's card lists them: found through the prompt's index, read
// from the summary index, never from the rows with their long texts.
void tst_RunRepository::promptSummariesReadOnlyIndexes()
{
    Library lib;
    const RunRepository repository(lib.pool);
    QList<Run> ofPrompt;
    for (int n = 1; n <= 4; ++n) {
        Run value = fullRun();
        value.id = uuid(n);
        value.startedAt = at(10 * n);
        value.output = QString(200'000, QLatin1Char('o'));
        ofPrompt.prepend(value);
        QVERIFY(repository.saveRun(value));
    }
    Run other = run(9, 100);
    other.promptID = uuid(51);
    QVERIFY(repository.saveRun(other));

    auto plan = lib.pool->read([](DatabaseConnection &db) {
        return db.fetchRows(QStringLiteral("EXPLAIN QUERY PLAN ") + RunRepository::promptRunSummariesSql(),
                            {UuidText::format(uuid(50)), 8});
    });
    QVERIFY(plan);
    QStringList details;
    for (const Row &row : *plan) {
        const QString detail = *row.valueNamed(QStringLiteral("detail"))->textValue();
        if (detail.startsWith(QLatin1String("SEARCH")) || detail.startsWith(QLatin1String("SCAN")))
            details.append(detail);
    }
    QCOMPARE(details, (QStringList{"SEARCH runs USING COVERING INDEX runs_started_summary_idx (startedAt=?)",
                                   "SEARCH runs USING COVERING INDEX runs_prompt_started_idx (promptID=?)"}));

    const auto newest = repository.fetchRunSummariesForPrompt(uuid(50), 3);
    QVERIFY(newest);
    QCOMPARE(ids(newest), (QList<QUuid>{uuid(4), uuid(3), uuid(2)}));
    QCOMPARE(newest->first(), RunSummary::of(ofPrompt.first()));
    QCOMPARE(ids(repository.fetchRunSummariesForPrompt(uuid(51), 8)), QList<QUuid>{uuid(9)});
    QVERIFY(repository.fetchRunSummariesForPrompt(uuid(52), 8)->isEmpty());
    QVERIFY(repository.fetchRunSummariesForPrompt(uuid(50), 0)->isEmpty());

    // One run's summary: its start from its row's head, its columns from the summary index.
    auto onePlan = lib.pool->read([](DatabaseConnection &db) {
        return db.fetchRows(QStringLiteral("EXPLAIN QUERY PLAN ") + RunRepository::oneRunSummarySql(),
                            {UuidText::format(uuid(3))});
    });
    QVERIFY(onePlan);
    QStringList oneDetails;
    for (const Row &row : *onePlan)
        oneDetails.append(*row.valueNamed(QStringLiteral("detail"))->textValue());
    QVERIFY2(oneDetails.contains(QStringLiteral(
                 "SEARCH runs USING COVERING INDEX runs_started_summary_idx (startedAt=? AND id=?)")),
             qPrintable(oneDetails.join(u'|')));
    QVERIFY2(!oneDetails.join(u'|').contains(QLatin1String("SCAN")), qPrintable(oneDetails.join(u'|')));
    const auto one = repository.fetchRunSummary(uuid(3));
    QVERIFY(one && *one);
    QCOMPARE(**one, RunSummary::of(ofPrompt.at(1)));
    const auto missing = repository.fetchRunSummary(uuid(77));
    QVERIFY(missing && !*missing);
}

// A resumed session's figures, as a run of it ends: the session's ended runs, latest end first, from
// the session's index alone, however long their outputs; the profile snapshot from the row's head.
void tst_RunRepository::sessionFiguresReadOnlyTheSessionIndex()
{
    Library lib;
    const RunRepository repository(lib.pool);
    QList<Run> ofSession;
    for (int n = 1; n <= 4; ++n) {
        Run value = fullRun();
        value.id = uuid(n);
        value.startedAt = at(10 * n);
        // The third ended last; the fourth has not ended.
        value.completedAt = n == 4 ? std::nullopt : std::optional<QDateTime>(at(n == 3 ? 100 : 10 * n + 5));
        value.status = n == 4 ? RunStatus::running : RunStatus::succeeded;
        value.inputTokens = 100 * n;
        value.tokenMetadataJson = QStringLiteral("{\"n\":%1}").arg(n);
        value.aiProfileSnapshot = QStringLiteral("{\"backend\":%1}").arg(n).toUtf8();
        value.output = QString(200'000, QLatin1Char('o'));
        ofSession.append(value);
        QVERIFY(repository.saveRun(value));
    }
    Run other = run(9, 50);
    other.sessionId = QStringLiteral("s-2");
    other.completedAt = at(51);
    QVERIFY(repository.saveRun(other));

    auto plan = lib.pool->read([](DatabaseConnection &db) {
        return db.fetchRows(QStringLiteral("EXPLAIN QUERY PLAN ") + RunRepository::sessionFiguresSql(),
                            {QStringLiteral("s-1"), 50});
    });
    QVERIFY(plan);
    QStringList details;
    for (const Row &row : *plan)
        details.append(*row.valueNamed(QStringLiteral("detail"))->textValue());
    QCOMPARE(details,
             (QStringList{"SEARCH runs USING COVERING INDEX runs_session_completed_idx (sessionId=? AND "
                          "completedAt>?)"}));

    const auto figures = repository.fetchEndedRunFiguresOfSession(QStringLiteral("s-1"), 50);
    QCOMPARE(ids(figures), (QList<QUuid>{uuid(3), uuid(2), uuid(1)}));
    Run expected;
    const Run &third = ofSession.at(2);
    expected.id = third.id;
    expected.sessionId = third.sessionId;
    expected.startedAt = third.startedAt;
    expected.completedAt = third.completedAt;
    expected.inputTokens = third.inputTokens;
    expected.outputTokens = third.outputTokens;
    expected.reasoningTokens = third.reasoningTokens;
    expected.cacheReadTokens = third.cacheReadTokens;
    expected.cacheWriteTokens = third.cacheWriteTokens;
    expected.totalTokens = third.totalTokens;
    expected.costUsd = third.costUsd;
    expected.tokenMetadataJson = third.tokenMetadataJson;
    QCOMPARE(figures->first(), expected);
    QCOMPARE(ids(repository.fetchEndedRunFiguresOfSession(QStringLiteral("s-1"), 2)),
             (QList<QUuid>{uuid(3), uuid(2)}));
    QCOMPARE(ids(repository.fetchEndedRunFiguresOfSession(QStringLiteral("s-2"), 50)), QList<QUuid>{uuid(9)});
    QVERIFY(repository.fetchEndedRunFiguresOfSession(QStringLiteral("s-3"), 50)->isEmpty());

    QCOMPARE(*repository.fetchProfileSnapshot(uuid(2)), std::optional<QByteArray>("{\"backend\":2}"));
    QCOMPARE(*repository.fetchProfileSnapshot(uuid(77)), std::nullopt);
}

void tst_RunRepository::summaryLimits()
{
    Library lib;
    auto inserted = lib.pool->write([](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (int n = 1; n <= 501; ++n) {
            if (auto saved = RecordOperations::insert(db, RunRecord(run(n, n))); !saved)
                return saved;
        }
        return {};
    });
    QVERIFY(inserted);
    RunRepository repository(lib.pool);
    const auto defaults = repository.fetchRunSummaries();
    QCOMPARE(defaults->size(), 500);
    QCOMPARE(defaults->first().id(), uuid(501));
    QCOMPARE(defaults->last().id(), uuid(2));
    QCOMPARE(repository.fetchRunSummaries(0)->size(), 0);
    QCOMPARE(repository.fetchRunSummaries(1000)->size(), 501);
    // A limit far beyond the history keeps no room for the rows it did not find.
    const auto all = repository.fetchRunSummaries(std::numeric_limits<qint64>::max());
    QCOMPARE(all->size(), 501);
    QVERIFY2(all->capacity() < 1000, qPrintable(QString::number(all->capacity())));
}

// The summary reads its columns by position straight from the engine, the whole record by name
// through row values: both must take every stored form the same way, or fail alike.
void tst_RunRepository::summaryReadsStoredFormsAsWholeRecords_data()
{
    QTest::addColumn<QString>("update");
    QTest::addColumn<bool>("readable");

    QTest::newRow("as written") << "" << true;
    QTest::newRow("start as seconds since 1970") << "startedAt = 1772719200" << true;
    QTest::newRow("start as fractional seconds") << "startedAt = 1772719200.25" << true;
    QTest::newRow("start without seconds") << "startedAt = '2026-03-05 14:00'" << true;
    QTest::newRow("end with many fraction digits") << "completedAt = '2026-03-05 14:00:31.2509'" << true;
    QTest::newRow("lower-case identifiers")
        << "id = lower(id), promptID = lower(promptID), rootRunId = lower(rootRunId)" << true;
    QTest::newRow("links that are no identifiers")
        << "parentRunId = 'run-70', triggerID = '{00000000-0000-4000-8000-000000000060}'" << true;
    QTest::newRow("whole numbers stored as reals") << "totalTokens = 42.0, chainDepth = 2.0" << true;
    QTest::newRow("cost stored as an integer") << "costUsd = 3" << true;
    QTest::newRow("texts stored as UTF-8 blobs")
        << "model = CAST('m\u00e9' AS BLOB), sessionId = CAST('s-1' AS BLOB)" << true;
    QTest::newRow("text beyond ASCII") << "promptNameSnapshot = 'R\u00e9sum\u00e9 \u270d\ufe0f'" << true;
    QTest::newRow("status as a UTF-8 blob") << "status = CAST('failed' AS BLOB)" << true;
    QTest::newRow("status beyond ASCII") << "status = 'f\u00e4iled', triggerType = 'chain\u00e9d'" << true;
    QTest::newRow("fractional tokens") << "totalTokens = 4.5" << false;
    QTest::newRow("start that is no date") << "startedAt = '2026-13-05 14:00:00.000'" << false;
    QTest::newRow("start as a blob") << "startedAt = x'00ff'" << false;
    QTest::newRow("model as bytes that are not UTF-8") << "model = x'c328'" << false;
    QTest::newRow("status as bytes that are not UTF-8") << "status = x'ff'" << false;
    QTest::newRow("name of digits (stored as text)") << "promptNameSnapshot = 7" << true;
    QTest::newRow("duration as a word") << "durationMs = 'long'" << false;
    QTest::newRow("parent as bytes that are not UTF-8") << "parentRunId = x'c328'" << false;
}

void tst_RunRepository::summaryReadsStoredFormsAsWholeRecords()
{
    QFETCH(QString, update);
    QFETCH(bool, readable);
    Library lib;
    RunRepository repository(lib.pool);
    QVERIFY(repository.saveRun(fullRun()));
    if (!update.isEmpty())
        QVERIFY(lib.exec(QStringLiteral("UPDATE runs SET ") + update));

    const auto summaries = repository.fetchRunSummaries();
    const auto whole = repository.fetchRecentRuns(1);
    QCOMPARE(bool(summaries), readable);
    QCOMPARE(bool(whole), readable);
    if (!readable) {
        QCOMPARE(summaries.error().kind, DatabaseError::Kind::valueMismatch);
        QCOMPARE(QStringLiteral("runs: ") + summaries.error().message, whole.error().message);
        return;
    }
    QCOMPARE(summaries->size(), 1);
    QCOMPARE(whole->size(), 1);
    QCOMPARE(summaries->first(), RunSummary::of(whole->first()));
}

// Texts that repeat from row to row are read once and shared; every row must still get its own
// text: repeats, alternations, near misses, more distinct texts than the read keeps, and NULL apart
// from the empty text.
void tst_RunRepository::summaryTextsAcrossRows()
{
    const QStringList models = {QStringLiteral("model"), QStringLiteral("model-large"),
                                QStringLiteral("modem"), QStringLiteral("mod\u00e9l"), QString()};
    const std::optional<QString> errors[] = {std::nullopt, QString(), QStringLiteral("failed"),
                                             QStringLiteral("failed "), QStringLiteral("f\u00e4iled")};
    Library lib;
    auto inserted = lib.pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (int n = 1; n <= 300; ++n) {
            Run value = run(n, n);
            value.model = models.at(n % models.size());
            value.promptNameSnapshot =
                n % 3 == 0 ? QStringLiteral("Prompt") : QStringLiteral("Prompt %1").arg(n);
            value.errorMessage = errors[n % std::size(errors)];
            value.sessionId = n % 7 == 0 ? std::nullopt : std::optional(QStringLiteral("s-%1").arg(n / 2));
            value.outputFilePath =
                QStringLiteral("/out/%1.md").arg(n % 2 ? QStringLiteral("a") : QStringLiteral("b"));
            if (auto saved = RecordOperations::insert(db, RunRecord(value)); !saved)
                return saved;
        }
        return {};
    });
    QVERIFY(inserted);

    RunRepository repository(lib.pool);
    const auto summaries = repository.fetchRunSummaries(1000);
    const auto whole = repository.fetchRecentRuns(1000);
    QVERIFY(summaries && whole);
    QCOMPARE(summaries->size(), 300);
    QCOMPARE(whole->size(), 300);
    for (qsizetype i = 0; i < summaries->size(); ++i) {
        const RunSummary &summary = summaries->at(i);
        QCOMPARE(summary, RunSummary::of(whole->at(i)));
        // Equal texts compare equal whether null or empty; the absent message must stay absent.
        QCOMPARE(summary.errorMessage().has_value(), whole->at(i).errorMessage.has_value());
    }
}

void tst_RunRepository::unknownStatusAndOrigin_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("origin");
    QTest::addColumn<RunStatus>("readStatus");
    QTest::addColumn<RunOrigin>("readOrigin");

    QTest::newRow("empty texts") << ""
                                 << "" << RunStatus::queued << RunOrigin::manual;
    QTest::newRow("unknown words") << "paused"
                                   << "scheduled" << RunStatus::queued << RunOrigin::manual;
    QTest::newRow("wrong case") << "Failed"
                                << "Chained" << RunStatus::queued << RunOrigin::manual;
    QTest::newRow("known") << "timeout"
                           << "chained" << RunStatus::timeout << RunOrigin::chained;
}

void tst_RunRepository::unknownStatusAndOrigin()
{
    QFETCH(QString, status);
    QFETCH(QString, origin);
    QFETCH(RunStatus, readStatus);
    QFETCH(RunOrigin, readOrigin);
    Library lib;
    QVERIFY(lib.insert(RunRecord(run(1, 0))));
    QVERIFY(lib.exec("UPDATE runs SET status = ?, triggerType = ?", {status, origin}));
    RunRepository repository(lib.pool);
    const RunSummary summary = repository.fetchRunSummaries()->first();
    const Run whole = **repository.fetchRun(uuid(1));
    QCOMPARE(summary.status(), readStatus);
    QCOMPARE(summary.triggerType(), readOrigin);
    QCOMPARE(whole.status, readStatus);
    QCOMPARE(whole.triggerType, readOrigin);
}

void tst_RunRepository::queryReads()
{
    Library lib;
    RunRepository repository(lib.pool);
    const RunStatus statuses[] = {RunStatus::queued,   RunStatus::running, RunStatus::succeeded,
                                  RunStatus::failed,   RunStatus::timeout, RunStatus::skipped,
                                  RunStatus::cancelled};
    int n = 0;
    for (RunStatus status : statuses) {
        ++n;
        Run value = run(n, n * 10, status);
        value.promptID = uuid(n % 2 ? 90 : 91);
        QVERIFY(repository.saveRun(value));
    }
    QCOMPARE(ids(repository.fetchActiveRuns(1000)), (QList<QUuid>{uuid(2), uuid(1)}));
    QCOMPARE(ids(repository.fetchActiveRuns(1)), QList<QUuid>{uuid(2)});
    QCOMPARE(ids(repository.fetchRecentRuns(3)), (QList<QUuid>{uuid(7), uuid(6), uuid(5)}));
    QCOMPARE(ids(repository.fetchRunsForPrompt(uuid(90), 8)),
             (QList<QUuid>{uuid(7), uuid(5), uuid(3), uuid(1)}));
    QCOMPARE(ids(repository.fetchRunsForPrompt(uuid(91), 1)), QList<QUuid>{uuid(6)});
    // The exact moment is included.
    QCOMPARE(ids(repository.fetchRunsSince(at(50))), (QList<QUuid>{uuid(7), uuid(6), uuid(5)}));
    QCOMPARE(ids(repository.fetchRunsSince(at(50, 1))), (QList<QUuid>{uuid(7), uuid(6)}));
    QVERIFY(!*repository.fetchRun(uuid(99)));
}

void tst_RunRepository::chainRuns()
{
    Library lib;
    RunRepository repository(lib.pool);
    QVERIFY(repository.saveRun(run(1, 0)));
    const auto chained = [](int n, int second, int depth) {
        Run value = run(n, second);
        value.rootRunId = uuid(1);
        value.chainDepth = depth;
        return value;
    };
    QVERIFY(repository.saveRun(chained(2, 9, 1)));
    QVERIFY(repository.saveRun(chained(3, 5, 1)));
    QVERIFY(repository.saveRun(chained(4, 2, 2)));
    QVERIFY(repository.saveRun(run(5, 1)));
    QCOMPARE(ids(repository.fetchChainRuns(uuid(1))), (QList<QUuid>{uuid(1), uuid(3), uuid(2), uuid(4)}));
    QCOMPARE(ids(repository.fetchChainRuns(uuid(5))), QList<QUuid>{uuid(5)});
    QCOMPARE(ids(repository.fetchChainRuns(uuid(99))), QList<QUuid>{});
}

void tst_RunRepository::saveInsertsThenUpdates()
{
    Library lib;
    RunRepository repository(lib.pool);
    Run value = run(1, 0, RunStatus::queued);
    QVERIFY(repository.saveRun(value));
    value.status = RunStatus::failed;
    value.errorMessage = QStringLiteral("boom");
    QVERIFY(repository.saveRun(value));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM runs"), 1);
    QCOMPARE(**repository.fetchRun(uuid(1)), value);
}

// Every text column and every snapshot is stored exactly as the run holds it, whichever way the row
// is written: a new run, a change of some columns, a record inserted as it is. Texts shaped like keys
// and code that names passwords are the user's and the tool's: no column rewrites them.
void tst_RunRepository::everyStoredTextIsKeptExactly()
{
    Library lib;
    RunRepository repository(lib.pool);
    const QString key = QStringLiteral("sk-ant-api03-Ab0123456789xyz");
    const QString text = QStringLiteral("use ") + key +
                         QStringLiteral(" now: psycopg2.connect(host=host, password=password) k1:k1:a=b");
    const QByteArray document =
        "{\"text\":\"line\\n" + key.toUtf8() + "\",\"list\":[\"password: hunter2x\"]}";
    Run value = fullRun();
    value.status = RunStatus::running;
    value.promptSnapshot = value.output = value.inputSummary = value.promptNameSnapshot = value.model = text;
    for (std::optional<QString> *field :
         {&value.requestSnapshot, &value.outputFilePath, &value.errorMessage, &value.triggerNameSnapshot,
          &value.rawJsonResult, &value.sessionId, &value.sessionIdSource, &value.tokenMetadataJson,
          &value.cliTimingMetadataJson, &value.costMetadataJson, &value.parsedTextOutput,
          &value.cliJsonParseError})
        *field = text;
    for (std::optional<QByteArray> *field : {&value.promptDataSnapshot, &value.aiProfileSnapshot,
                                             &value.inputSnapshot, &value.variableValuesSnapshot})
        *field = document;

    Run inserted = value;
    inserted.id = uuid(2);
    QVERIFY(repository.saveRun(value));
    QVERIFY(lib.insert(RunRecord(inserted)));
    // A change of some columns only: the writer's update path.
    Run changed = run(3, 30);
    QVERIFY(repository.saveRun(changed));
    changed.output = text;
    changed.errorMessage = text;
    auto written = lib.pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        auto stored = RunRepository::storedColumnValues(db, changed.id);
        if (!stored)
            return unexpected(std::move(stored.error()));
        if (auto values = RunRepository::writeRunChanges(db, changed, *stored); !values)
            return unexpected(std::move(values.error()));
        return {};
    });
    QVERIFY(written);

    for (const QUuid &id : {value.id, inserted.id})
        QCOMPARE(**repository.fetchRun(id), value.id == id ? value : inserted);
    const Run back = **repository.fetchRun(changed.id);
    QCOMPARE(back.output, text);
    QCOMPARE(back.errorMessage, std::optional<QString>(text));
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM runs WHERE instr(output, 'password=password)') > 0"), 3);
}

void tst_RunRepository::retention_data()
{
    QTest::addColumn<qint64>("days");
    QTest::addColumn<QStringList>("kept");

    // Run ages: a = 29 days 23 hours, b = 30 days 1 second, c = 1 minute, d and e = 400 days but
    // queued and running.
    QTest::newRow("30 days") << qint64(30) << QStringList{"a", "c", "d", "e"};
    QTest::newRow("0 days: everything finished before now") << qint64(0) << QStringList{"d", "e"};
    QTest::newRow("negative: nothing") << qint64(-1) << QStringList{"a", "b", "c", "d", "e"};
    QTest::newRow("a year") << qint64(365) << QStringList{"a", "b", "c", "d", "e"};
}

void tst_RunRepository::retention()
{
    QFETCH(qint64, days);
    QFETCH(QStringList, kept);
    Library lib;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Aged {
        int n;
        qint64 secondsAgo;
        RunStatus status;
    };
    const qint64 day = 86400;
    const Aged runs[] = {{1, 29 * day + 23 * 3600, RunStatus::succeeded},
                         {2, 30 * day + 1, RunStatus::failed},
                         {3, 60, RunStatus::cancelled},
                         {4, 400 * day, RunStatus::queued},
                         {5, 400 * day, RunStatus::running}};
    for (const Aged &aged : runs) {
        Run value = run(aged.n, 0, aged.status);
        value.startedAt = now.addSecs(-aged.secondsAgo);
        value.promptNameSnapshot = QString(QChar(u'a' + aged.n - 1));
        QVERIFY(lib.insert(RunRecord(value)));
    }
    QVERIFY(lib.insert(RunArtifactRecord(RunArtifact{.id = uuid(20),
                                                     .runID = uuid(2),
                                                     .kind = RunArtifactKind::logs,
                                                     .displayName = QStringLiteral("log"),
                                                     .storedPath = std::nullopt,
                                                     .contentType = std::nullopt,
                                                     .sizeBytes = 0,
                                                     .sourceProvider = QString(),
                                                     .sourceType = QString(),
                                                     .metadataJson = std::nullopt,
                                                     .createdAt = now})));

    QVERIFY(RunRepository(lib.pool).deleteRunsOlderThan(days));
    QCOMPARE(lib.texts("SELECT promptNameSnapshot FROM runs ORDER BY promptNameSnapshot"), kept);
    QCOMPARE(lib.integer("SELECT COUNT(*) FROM run_artifacts"), kept.contains(QStringLiteral("b")) ? 1 : 0);
}

void tst_RunRepository::damagedRowsAreSkipped()
{
    Library lib;
    QVERIFY(lib.insert(RunRecord(run(1, 1))));
    RunRecord damaged(run(2, 2));
    damaged.id = QStringLiteral("run-2");
    QVERIFY(lib.insert(damaged));
    RunRepository repository(lib.pool);
    LogRecorder log;
    QCOMPARE(ids(repository.fetchRunSummaries()), QList<QUuid>{uuid(1)});
    QCOMPARE(ids(repository.fetchRecentRuns(10)), QList<QUuid>{uuid(1)});
    QCOMPARE(log.messages(AppLog::storage(), AppLog::Level::Error),
             (QStringList{"Failed to decode runs.id for record run-2: Not a valid identifier.",
                          "Failed to decode runs.id for record run-2: Not a valid identifier."}));
}

QTEST_GUILESS_MAIN(tst_RunRepository)
#include "tst_RunRepository.moc"
