// The run history's reload and one search keystroke over libraries of 1,000 and 100,000 runs,
// beside the bare 500-row summary query stepped through the SQLite C API on the same file, both on
// an encrypted library as the application keeps it. Neither
// may grow with the library: the list reads 500 runs through the start index, and a keystroke only
// filters and nests the listed rows. Beside them, the search text of one full record at the usual
// size and 100 times it. Ratios from one run.
#include "EncryptedLibrary.h"
#include "Models/InputAsset.h"
#include "Models/RunArtifact.h"
#include "RecordingReporter.h"
#include "SampleRuns.h"
#include "Storage/AppDatabase.h"
#include "Storage/RunArtifactRecord.h"
#include "Storage/RunArtifactRepository.h"
#include "Storage/RunRecord.h"
#include "Storage/RunRepository.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Views/RunHistory/RunDisplayTexts.h"
#include "Views/RunHistory/RunHistoryDisplayRows.h"
#include "Views/RunHistory/RunHistoryViewModel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QThreadPool>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int smallLibrary = 1000;
constexpr int largeLibrary = 100000;

using bench::sentence;

// A library of `count` runs, one in ten with an artifact, every fifth one chained to the run before.
struct Library {
    bench::EncryptedLibrary library;
    std::shared_ptr<DatabasePool> pool = library.pool();
    QString path = library.path();

    explicit Library(int count)
    {
        QRandomGenerator random(7);
        const QDateTime start(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
        // Written in batches, so the log is copied into the file as it goes instead of holding the
        // whole library a second time.
        constexpr int batch = 5000;
        QUuid previous;
        for (int first = 0; first < count; first += batch) {
            auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                for (int i = first; i < std::min(count, first + batch); ++i) {
                    Run run = bench::finishedRun(i, start);
                    run.promptID = QUuid::createUuid();
                    run.promptSnapshot = sentence(random, 60);
                    run.promptNameSnapshot = sentence(random, 3);
                    run.output = sentence(random, 200);
                    run.errorMessage =
                        run.status == RunStatus::failed ? std::optional(sentence(random, 6)) : std::nullopt;
                    run.sessionId =
                        QStringLiteral("0199a5c2-77f1-7d33-a8e1-%1").arg(i, 12, 10, QLatin1Char('0'));
                    run.costUsd = 0.0125;
                    if (i % 5 == 4) {
                        run.triggerType = RunOrigin::chained;
                        run.parentRunId = previous;
                        run.rootRunId = previous;
                        run.chainDepth = 1;
                    }
                    if (auto saved = RecordOperations::insert(db, RunRecord(run)); !saved)
                        return saved;
                    if (i % 10 == 0) {
                        RunArtifact artifact;
                        artifact.id = QUuid::createUuid();
                        artifact.runID = run.id;
                        artifact.displayName = QStringLiteral("image.png");
                        artifact.createdAt = run.startedAt;
                        if (auto saved = RecordOperations::insert(db, RunArtifactRecord(artifact)); !saved)
                            return saved;
                    }
                    previous = run.id;
                }
                return {};
            });
            if (!filled)
                std::abort();
        }
        // As a library in use looks: its log copied into the file and emptied.
        auto checkpointed = pool->writeWithoutTransaction([](DatabaseConnection &db) {
            return db.execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        });
        if (!checkpointed)
            std::abort();
    }
};

Library &library(int count)
{
    static std::map<int, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[count];
    if (!slot)
        slot = std::make_unique<Library>(count);
    return *slot;
}

QThreadPool &screenPool()
{
    static QThreadPool pool;
    return pool;
}

void reload(benchmark::State &state)
{
    RunHistoryViewModel model(library(int(state.range(0))).pool, screenPool());
    for (auto _ : state) {
        model.reload();
        if (model.runs().size() != RunHistoryViewModel::runLimit)
            state.SkipWithError("reload failed");
        benchmark::DoNotOptimize(model.artifactsByRunID());
    }
}

// The two reads of a reload, apart.
void summaries(benchmark::State &state)
{
    const RunRepository runs(library(int(state.range(0))).pool);
    for (auto _ : state) {
        auto read = runs.fetchRunSummaries(RunHistoryViewModel::runLimit);
        if (!read || read->size() != RunHistoryViewModel::runLimit)
            state.SkipWithError("summaries failed");
        benchmark::DoNotOptimize(read);
    }
}

void artifacts(benchmark::State &state)
{
    const auto pool = library(int(state.range(0))).pool;
    // Kept in a variable: a range over a member of the temporary read would outlive it.
    const auto listed = RunRepository(pool).fetchRunSummaries(RunHistoryViewModel::runLimit);
    if (!listed)
        std::abort();
    QList<QUuid> ids;
    for (const RunSummary &run : *listed)
        ids.append(run.id());
    const RunArtifactRepository repository(pool);
    for (auto _ : state) {
        auto read = repository.fetchArtifactsForRuns(ids);
        if (!read || read->size() != RunHistoryViewModel::runLimit / 10)
            state.SkipWithError("artifacts failed");
        benchmark::DoNotOptimize(read);
    }
}

// What one typed character costs: the filter over the listed runs and the nesting of the matches.
void keystroke(benchmark::State &state)
{
    RunHistoryViewModel model(library(int(state.range(0))).pool, screenPool());
    model.reload();
    const QString queries[] = {QStringLiteral("r"), QStringLiteral("re"), QStringLiteral("rev")};
    int next = 0;
    for (auto _ : state) {
        model.setSearchQuery(queries[next++ % 3]);
        const QList<RunHistoryDisplayRow> rows = buildRunHistoryDisplayRows(model.filteredRuns());
        benchmark::DoNotOptimize(rows);
    }
}

// The texts of a full record at the usual size and at 100 times it: an output, an input text and
// variables 100 times as long, and 100 times as many inputs and variables. The cost must grow with
// the size, no faster.
Run fullRecord(int scale)
{
    QRandomGenerator random(11);
    Run run;
    run.id = QUuid::createUuid();
    run.promptNameSnapshot = QStringLiteral("Summarize paper");
    run.model = QStringLiteral("claude-sonnet-4-5");
    run.status = RunStatus::succeeded;
    run.startedAt = QDateTime(QDate(2026, 4, 14), QTime(9, 0), Qt::UTC);
    run.durationMs = 1500;
    run.totalTokens = 18420;
    run.costUsd = 0.0125;
    run.promptSnapshot = sentence(random, 200 * scale);
    run.output = sentence(random, 1000 * scale);
    QByteArrayList inputs;
    QJsonObject variables;
    for (int i = 0; i < 3 * scale; ++i) {
        InputAsset input;
        input.id = QUuid::createUuid();
        input.type = InputAssetType::text;
        input.content = sentence(random, 40);
        inputs.append(input.toJson());
        variables.insert(QStringLiteral("variable-%1").arg(i), sentence(random, 10));
    }
    run.inputSnapshot = '[' + inputs.join(',') + ']';
    run.variableValuesSnapshot = QJsonDocument(variables).toJson(QJsonDocument::Compact);
    return run;
}

void fullRecordTexts(benchmark::State &state)
{
    const Run run = fullRecord(int(state.range(0)));
    for (auto _ : state) {
        const QString search = RunDisplayTexts::historySearchText(run);
        benchmark::DoNotOptimize(search);
    }
}

void bareSummaries(benchmark::State &state)
{
    sqlite3 *db = bench::openBare(library(int(state.range(0))).path);
    const QByteArray sql = RunRepository::runSummariesSql().toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr);
        sqlite3_bind_int64(statement, 1, RunHistoryViewModel::runLimit);
        qint64 bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                    sqlite3_column_text(statement, c);
                    bytes += sqlite3_column_bytes(statement, c);
                } else {
                    bytes += sqlite3_column_int64(statement, c) & 1;
                }
            }
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_close_v2(db);
}

BENCHMARK(bareSummaries)
    ->Arg(smallLibrary)
    ->Arg(largeLibrary)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(summaries)
    ->Arg(smallLibrary)
    ->Arg(largeLibrary)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(artifacts)
    ->Arg(smallLibrary)
    ->Arg(largeLibrary)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(reload)
    ->Arg(smallLibrary)
    ->Arg(largeLibrary)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);
BENCHMARK(fullRecordTexts)->Arg(1)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(keystroke)
    ->Arg(smallLibrary)
    ->Arg(largeLibrary)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    library(smallLibrary);
    library(largeLibrary);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    const double bare = reporter.realTime("bareSummaries", largeLibrary);
    std::printf("reload over %d runs / bare 500-row summary query: %.2f\n", largeLibrary,
                ratio(reporter.realTime("reload", largeLibrary), bare));
    std::printf("one search keystroke over the 500 listed runs / bare 500-row summary query: %.2f\n",
                ratio(reporter.realTime("keystroke", largeLibrary), bare));
    std::printf("reload, %d runs / %d runs: %.2f (target about 1: no growth with the library)\n",
                largeLibrary, smallLibrary,
                ratio(reporter.realTime("reload", largeLibrary), reporter.realTime("reload", smallLibrary)));
    std::printf(
        "keystroke, %d runs / %d runs: %.2f (target about 1)\n", largeLibrary, smallLibrary,
        ratio(reporter.realTime("keystroke", largeLibrary), reporter.realTime("keystroke", smallLibrary)));
    std::printf("search text of a full record, 100 times the size / the usual size: %.1f (target about 100: "
                "linear)\n",
                ratio(reporter.realTime("fullRecordTexts", 100), reporter.realTime("fullRecordTexts", 1)));
    for (const char *name : {"bareSummaries", "summaries", "artifacts"})
        std::printf("%s, %d runs / %d runs: %.2f\n", name, largeLibrary, smallLibrary,
                    ratio(reporter.realTime(name, largeLibrary), reporter.realTime(name, smallLibrary)));
    return 0;
}
