// The dashboard's statistics read over 100,000 runs against the same statements stepped through
// the bare SQLite C API on the same file, and beside it the full-row reads that the figures were
// first described with, against the same baseline. Ratios from one run, on an encrypted library as
// the application keeps it.
#include "EncryptedLibrary.h"
#include "RecordingReporter.h"
#include "Storage/AIProfileKeyStorage.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/AIProfileRepository.h"
#include "Storage/AppDatabase.h"
#include "Storage/LibraryStatisticsRepository.h"
#include "Storage/ProjectRecord.h"
#include "Storage/ProjectRepository.h"
#include "Storage/PromptRecord.h"
#include "Storage/PromptRepository.h"
#include "Storage/RunRecord.h"
#include "Storage/RunRepository.h"
#include "Storage/Sql/DatabaseDate.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Storage/TriggerRepository.h"
#include "Views/Dashboard/DashboardStatistics.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fills one temporary library with a fixed set of rows, then times several ways of reading the
// same figures from it and prints ratios of those times. The benchmarks share a single Fixture:
// the application's reads go through its pool, while the bare ones open the file by its path.
// statisticsStatements() supplies the SQL with its arguments and step() runs it, so both sides
// work for the same period and the same clock. main() builds the fixture before the benchmarks
// start, which keeps the filling out of their times.
constexpr int runCount = 100000;
constexpr int promptCount = 200;
// Sets both the spread of the generated runs and the start of the period that is read. Start times
// lie 0 to 2,591,999 seconds (30 × 86,400 − 1) before `now`, and the reads below report an error
// unless all 100,000 runs fall in the period.
constexpr qint64 retentionDays = 30;
const QTimeZone zone(QByteArrayLiteral("UTC"));
// A fixed clock for the rows and the queries alike; with the real time, the runs would drift out
// of the period as days pass.
const QDateTime now(QDate(2026, 4, 14), QTime(15, 30), Qt::UTC);

// Hands the profile back unchanged, so that fullRowReads can build an AIProfileRepository without
// a system keychain.
class KeepingKeys final : public AIProfileKeyStorage {
public:
    AIProfile storingAPIKeyInKeychain(const AIProfile &profile) override { return profile; }
    void deleteStoredAPIKey(const QUuid &) override {}
};

// Members are initialised in the order they are declared, and pool and path are taken from
// library, so library has to stay first.
struct Fixture {
    bench::EncryptedLibrary library;
    std::shared_ptr<DatabasePool> pool = library.pool();
    QString path = library.path();

    // Inserts everything in one write and then empties the log. The first insert that fails ends
    // the filling with its error, the checkpoint is skipped and the result is false.
    bool open()
    {
        // The fixed seed gives the same start times and durations on every execution; the ids are
        // still new each time.
        QRandomGenerator random(7);
        // Outputs of a few kilobytes put the columns after them onto overflow pages, as in a
        // library that has been used for a while.
        QString output;
        // The sentence has 56 characters, so the loop stops after 54 copies, at 3,024 characters.
        while (output.size() < 3000)
            output += QStringLiteral("A finding about the quarterly numbers, with a citation. ");
        auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("Bench");
            project.isDefault = true;
            project.createdAt = project.updatedAt = now;
            // Rows that others refer to go in first: the project before its prompts, the prompts
            // before the triggers and runs that carry their ids.
            if (auto saved = RecordOperations::insert(db, ProjectRecord(project)); !saved)
                return saved;
            QList<QUuid> prompts;
            for (int i = 0; i < promptCount; ++i) {
                Prompt prompt;
                prompt.id = QUuid::createUuid();
                prompt.projectID = project.id;
                prompt.name = QStringLiteral("Prompt %1").arg(i);
                prompt.chainCode = QStringLiteral("prompt-%1").arg(i);
                prompt.isCodeLocked = true;
                prompt.promptText = output.left(600);
                prompt.createdAt = prompt.updatedAt = now.addSecs(-i);
                if (auto saved = RecordOperations::insert(db, PromptRecord(prompt)); !saved)
                    return saved;
                prompts.append(prompt.id);
            }
            // One profile for each of three backends, so the DISTINCT query over backends returns
            // three rows.
            for (const AIBackend backend :
                 {AIBackend::claudeCLI, AIBackend::geminiCLI, AIBackend::openAICompatibleAPI}) {
                AIProfile profile;
                profile.id = QUuid::createUuid();
                profile.name = label(backend);
                profile.backend = backend;
                profile.createdAt = profile.updatedAt = now;
                if (auto saved = RecordOperations::insert(db, AIProfileRecord(profile)); !saved)
                    return saved;
            }
            for (int i = 0; i < 6; ++i) {
                WatchedFolderConfig config;
                // Six triggers share four folders: 4 and 5 fall back on watch-0 and watch-1. The
                // flag below is true for 0, 2 and 4, whose folders are watch-0, watch-2 and
                // watch-0, so a folder repeats among those as well.
                config.folderPath = QStringLiteral("/home/user/watch-%1").arg(i % 4);
                const Trigger trigger(QUuid::createUuid(), QStringLiteral("Trigger %1").arg(i), QString(),
                                      prompts.at(i), i % 2 == 0, config, now.addSecs(-i));
                if (auto saved = RecordOperations::insert(db, TriggerRecord(trigger)); !saved)
                    return saved;
            }
            const QList<RunStatus> statuses = allCases<RunStatus>();
            for (int i = 0; i < runCount; ++i) {
                Run run;
                run.id = QUuid::createUuid();
                // Each prompt receives 500 runs.
                run.promptID = prompts.at(i % promptCount);
                run.promptSnapshot = output.left(800);
                run.promptNameSnapshot = QStringLiteral("Prompt %1").arg(i % promptCount);
                run.model = QStringLiteral("model-large");
                run.inputSummary = QStringLiteral("notes.txt");
                // Takes positions 2 to 6 of the status list, which therefore needs at least seven
                // entries; the first two are left out. Each of the five gets 20,000 runs. As 200
                // is a multiple of 5, a prompt's runs all share one status: prompt 7 has position
                // 4 throughout.
                run.status = statuses.at(2 + i % 5);
                // Spread over the retention period, newest last.
                run.startedAt = now.addMSecs(-qint64(random.bounded(retentionDays * 86400)) * 1000);
                run.completedAt = run.startedAt.addMSecs(1534);
                // Drawn independently of completedAt, from 1,000 to 90,999, as the upper bound is
                // excluded.
                run.durationMs = 1000 + random.bounded(90000);
                run.output = output;
                run.triggerType = RunOrigin::manual;
                run.inputTokens = 1200;
                run.outputTokens = 640;
                // The sum of the two counts above, 1,200 + 640.
                run.totalTokens = 1840;
                if (auto saved = RecordOperations::insert(db, RunRecord(run)); !saved)
                    return saved;
            }
            return {};
        });
        // As a library in use looks, and so that a copy of the file alone holds every run: its log
        // copied into the file and emptied.
        return filled && pool->writeWithoutTransaction([](DatabaseConnection &db) {
            // SQLite refuses a checkpoint inside an open write transaction, hence the separate
            // call once the filling has finished.
            return db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        });
    }
};

// The statics are built on the first call and kept until the program ends, so later calls only
// return the reference. A library that could not be filled aborts the program, since no figure
// would mean anything.
Fixture &fixture()
{
    static Fixture instance;
    static const bool ready = instance.open();
    if (!ready)
        std::abort();
    return instance;
}

// Arguments are bound by position, all texts before all integers, so SQL that takes both kinds
// must number its text parameters first.
struct Statement {
    std::string sql;
    std::vector<std::string> texts;
    std::vector<qint64> integers;
};

// Steps one statement, reading every column as a consumer must.
qint64 step(sqlite3 *db, const Statement &statement)
{
    sqlite3_stmt *prepared = nullptr;
    // Compiled anew on each call, so the bare baseline includes the cost of preparing the SQL.
    sqlite3_prepare_v2(db, statement.sql.c_str(), -1, &prepared, nullptr);
    // SQLite counts parameters from 1, and the index runs on from the texts into the integers. The
    // recent-runs statement has no texts, so its limit becomes parameter 1.
    int index = 1;
    for (const std::string &text : statement.texts)
        sqlite3_bind_text(prepared, index++, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    for (const qint64 value : statement.integers)
        sqlite3_bind_int64(prepared, index++, value);
    // The sum has no meaning of its own; returning it gives the column reads a result that the
    // callers keep from being optimised away.
    qint64 sum = 0;
    while (sqlite3_step(prepared) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(prepared);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(prepared, c)) {
            case SQLITE_INTEGER:
                sum += sqlite3_column_int64(prepared, c);
                break;
            case SQLITE_TEXT:
                // Fetching the text before asking for its length makes the length that of the
                // UTF-8 form.
                sqlite3_column_text(prepared, c);
                sum += sqlite3_column_bytes(prepared, c);
                break;
            // NULL, floating-point and blob columns add nothing to the sum.
            default:
                break;
            }
        }
    }
    // Ends the statement's read, so that none is still open when bareStatements commits.
    sqlite3_finalize(prepared);
    return sum;
}

std::string utf8(const QString &text)
{
    return text.toStdString();
}

// Uses the storage layer's own text form for dates, so that the bare statements are given bounds
// written as that layer writes them.
std::string dateText(const QDateTime &date)
{
    return utf8(DatabaseDate::text(date));
}

// The statements of one statistics read with their arguments, as LibraryStatisticsRepository
// makes them.
std::vector<Statement> statisticsStatements()
{
    const QDateTime periodStart = dashboardPeriodStart(now, retentionDays, zone);
    const QList<QDateTime> bounds = dashboardDayBounds(now.date(), dashboardUsageDayCount, zone);
    // The parameters are the inner day limits, then the lower end of the whole range, then its
    // upper end. Seven days, for instance, would give six inner limits and eight texts in all.
    Statement days{utf8(LibraryStatisticsRepository::dayTotalsSql(dashboardUsageDayCount)), {}, {}};
    for (int i = 1; i < dashboardUsageDayCount; ++i)
        days.texts.push_back(dateText(bounds.at(i)));
    // When the retention period starts after the first day shown, the range starts with the period
    // instead.
    days.texts.push_back(dateText(qMax(bounds.first(), periodStart)));
    days.texts.push_back(dateText(bounds.last()));
    // The order matters: the two aggregate benchmarks pick the period totals by position 5, so an
    // entry added before it would make them time another statement.
    return {
        {"SELECT COUNT(*) FROM prompts", {}, {}},
        {"SELECT COUNT(*) FROM projects", {}, {}},
        {"SELECT COUNT(*) FROM ai_profiles", {}, {}},
        {"SELECT DISTINCT backend FROM ai_profiles", {}, {}},
        {"SELECT * FROM triggers ORDER BY createdAt DESC", {}, {}},
        {utf8(LibraryStatisticsRepository::periodTotalsSql()), {dateText(periodStart)}, {}},
        days,
        {utf8(LibraryStatisticsRepository::recentRunsSql()), {}, {dashboardRecentRunLimit}},
    };
}

// Owns its connection and closes it at the end of the benchmark that opened it; it must not be
// copied, as each copy would close the same handle.
struct BareConnection {
    sqlite3 *db = nullptr;
    explicit BareConnection(const QString &path) : db(bench::openBare(path)) {}
    ~BareConnection() { sqlite3_close_v2(db); }
};

void statisticsRead(benchmark::State &state)
{
    const LibraryStatisticsRepository repository(fixture().pool);
    for (auto _ : state) {
        // A read that fails or misses runs is reported as an error, so that a fast but incomplete
        // result cannot pass for a good time.
        auto stats = computeDashboardStats(repository, retentionDays, now, zone);
        if (!stats || stats->periodRunCount != runCount)
            state.SkipWithError("statistics failed");
        benchmark::DoNotOptimize(stats);
    }
}

void bareStatements(benchmark::State &state)
{
    BareConnection bare(fixture().path);
    // Built outside the loop, so that composing the SQL and formatting the dates is not timed.
    const std::vector<Statement> statements = statisticsStatements();
    for (auto _ : state) {
        // One transaction around all the statements gives them a single view of the data, taken at
        // the first read, and saves starting a read for each.
        sqlite3_exec(bare.db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        qint64 sum = 0;
        for (const Statement &statement : statements)
            sum += step(bare.db, statement);
        sqlite3_exec(bare.db, "COMMIT", nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(sum);
    }
}

// The period's aggregate alone, the statement that walks the runs.
void barePeriodAggregate(benchmark::State &state)
{
    BareConnection bare(fixture().path);
    const Statement period = statisticsStatements().at(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(step(bare.db, period));
}

// The same aggregate without the index that holds every column it reads: each run's row is
// visited, past its output, for the later columns.
void barePeriodAggregateUncovered(benchmark::State &state)
{
    // Static, like the path below, so that the copy is made once however often the benchmark
    // function is called, and the folder lasts as long as the copy is needed.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString copy = folder.filePath(QStringLiteral("uncovered.sqlite"));
        QFile::copy(fixture().path, copy);
        sqlite3 *db = bench::openBare(copy, SQLITE_OPEN_READWRITE);
        // Only the copy loses the index; the shared file keeps it for the other benchmarks. The
        // change needs the writable connection opened above, which is closed again before any
        // timing.
        sqlite3_exec(db, "DROP INDEX runs_started_totals_idx", nullptr, nullptr, nullptr);
        sqlite3_close_v2(db);
        return copy;
    }();
    BareConnection bare(path);
    const Statement period = statisticsStatements().at(5);
    for (auto _ : state)
        benchmark::DoNotOptimize(step(bare.db, period));
}

// The figures read as first described: every prompt, project, profile and trigger, and every run
// of the period and the five newest runs as whole rows.
void fullRowReads(benchmark::State &state)
{
    const auto pool = fixture().pool;
    const QDateTime periodStart = dashboardPeriodStart(now, retentionDays, zone);
    for (auto _ : state) {
        auto prompts = PromptRepository(pool).fetchPrompts();
        auto projects = ProjectRepository(pool).fetchProjects();
        auto profiles = AIProfileRepository(pool, std::make_shared<KeepingKeys>()).fetchAllAIProfiles();
        auto triggers = TriggerRepository(pool).fetchAllTriggers();
        // The costly part: at 3,024 characters each, the outputs alone come to about 302 million
        // characters per pass.
        auto runs = RunRepository(pool).fetchRunsSince(periodStart);
        auto recent = RunRepository(pool).fetchRecentRuns(5);
        if (!prompts || !projects || !profiles || !triggers || !runs || runs->size() != runCount || !recent)
            state.SkipWithError("full reads failed");
        benchmark::DoNotOptimize(runs);
    }
}

// Wall-clock time is what gets compared, and the fixed count replaces the library's own choice of
// iterations.
BENCHMARK(statisticsRead)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(bareStatements)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(barePeriodAggregate)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(barePeriodAggregateUncovered)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
// Three passes only, because each one loads every run with its output.
BENCHMARK(fullRowReads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// Prints the ratios beside their targets but does not enforce them: the exit code is 0 even when a
// target is missed.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    fixture();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The ratios look results up by benchmark name, given as plain strings, so renaming a
    // benchmark function means changing the name here too.
    std::printf("statistics read of %d runs / the same statements, bare SQL: %.2f (target at most 1.5)\n",
                runCount, reporter.ratio("statisticsRead", "bareStatements"));
    std::printf("full-row reads of the same figures / the statistics statements, bare SQL: %.1f\n",
                reporter.ratio("fullRowReads", "bareStatements"));
    // The second figure is a fraction: 0.60 would mean that the aggregate takes 60% of the time of
    // all eight statements.
    std::printf("period aggregate without the totals index / with it: %.1f; the aggregate's share of the "
                "statements: %.2f\n",
                reporter.ratio("barePeriodAggregateUncovered", "barePeriodAggregate"),
                reporter.ratio("barePeriodAggregate", "bareStatements"));
    return 0;
}
