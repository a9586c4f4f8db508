// Prompt search, run summaries and the run-history CSV against the same SQL stepped through the
// bare SQLite C API on the same file, reported as ratios from one run, on an encrypted library as
// the application keeps it.
#include "EncryptedLibrary.h"
#include "RecordingReporter.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/RunRepository.h"
#include "Storage/SearchService.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Fills one library with made-up prompts and runs, then times the storage layer and the bare C API
// against it and prints how they compare. fixture() builds that library on its first call, and the
// benchmarks that read it share it. The application's side goes through the fixture's pool, while
// the bare side opens a read-only BareConnection of its own on the same path and takes its SQL
// text or column list from the class it is measured against. main fills the library, runs the
// benchmarks into a RecordingReporter and looks the results up by function name, so a renamed
// benchmark needs its strings in main changed too.
constexpr int promptCount = 10000;
// Also the limit given to the summary queries, so that they return the whole history.
constexpr int runCount = 100000;
// Below the 200 prompts that contain "--", so the substring search is cut off by the limit.
constexpr qint64 searchLimit = 50;

// The search terms depend on this list: "rev" and "sum" are prefixes of "review" and "summary",
// while no word starts with "quok" or contains "--". A new word that did would change how many
// prompts those searches match. The list holds a non-ASCII word, hence the conversion from UTF-8
// in sentence().
const char *const words[] = {"review", "summary", "draft",    "email",    "report", "translate",
                             "code",   "bug",     "plan",     "meeting",  "notes",  "invoice",
                             "poem",   "story",   "outline",  "refactor", "test",   "release",
                             "résumé", "budget",  "analysis", "slide",    "tweet",  "ticket"};

// Takes one draw from the generator per word, so an added, removed or reordered call changes every
// text made after it.
QString sentence(QRandomGenerator &random, int length)
{
    QStringList parts;
    for (int i = 0; i < length; ++i)
        parts.append(QString::fromUtf8(words[random.bounded(int(std::size(words)))]));
    return parts.join(QLatin1Char(' '));
}

// The library and what is read from it. The pool and the path are initialized from `library`, so
// it has to stay declared before them.
struct Fixture {
    bench::EncryptedLibrary library;
    std::shared_ptr<DatabasePool> pool = library.pool();
    QString path = library.path();

    bool open()
    {
        // A fixed seed gives the same texts in every run, which keeps results comparable between
        // runs. The identifiers are not covered by it: createUuid() makes new ones each time.
        QRandomGenerator random(42);
        const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        // The project and all prompts go in with one write. The project comes first because each
        // prompt carries its identifier, and the first failed insert ends the write with its
        // error.
        auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            Project project;
            project.id = QUuid::createUuid();
            project.name = QStringLiteral("Bench");
            project.isDefault = true;
            project.createdAt = project.updatedAt = QDateTime::currentDateTimeUtc();
            if (auto saved = RecordOperations::insert(db, ProjectRecord(project)); !saved)
                return saved;
            for (int i = 0; i < promptCount; ++i) {
                Prompt prompt;
                prompt.id = QUuid::createUuid();
                prompt.projectID = project.id;
                prompt.name = sentence(random, 3);
                prompt.chainCode = QStringLiteral("prompt-code-%1").arg(i);
                prompt.isCodeLocked = true;
                prompt.description = sentence(random, 8);
                // The marks that the searches look for. Every 50th prompt gets " -- ", which makes
                // 200 of 10,000, and only prompt 5000 gets "quokka". As 5000 is also a multiple of
                // 50, that one prompt has both.
                prompt.promptText = sentence(random, 120) +
                                    (i % 50 == 0 ? QStringLiteral(" -- ") : QString()) +
                                    (i == promptCount / 2 ? QStringLiteral(" quokka") : QString());
                prompt.isPinned = i % 97 == 0;
                // One second apart, so no two prompts share a date.
                prompt.createdAt = prompt.updatedAt = start.addSecs(i);
                if (auto saved = RecordOperations::insert(db, PromptRecord(prompt)); !saved)
                    return saved;
            }
            return {};
        });
        if (!filled)
            return false;
        // Runs in batches, so the log is copied into the file as it goes instead of holding the
        // whole history a second time.
        constexpr int batch = 5000;
        // Makes 20 writes of 5,000 runs each. `filled` is tested before each batch, so a failed
        // one ends the loop and its error decides the result of open().
        for (int first = 0; first < runCount && filled; first += batch) {
            filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                // The minimum keeps the last batch within runCount if that is ever not a multiple
                // of the batch size.
                for (int i = first; i < std::min(runCount, first + batch); ++i) {
                    Run run;
                    run.id = QUuid::createUuid();
                    // A new identifier that belongs to none of the prompts above; the run's name
                    // and text come from its snapshots alone.
                    run.promptID = QUuid::createUuid();
                    run.promptSnapshot = sentence(random, 60);
                    run.promptNameSnapshot = sentence(random, 3);
                    run.model = QStringLiteral("model-large");
                    run.inputSummary = QStringLiteral("notes.txt");
                    run.status = RunStatus::succeeded;
                    // Seven seconds apart, so the order by startedAt has no ties. The last run
                    // starts 699,993 seconds, about eight days, after the first.
                    run.startedAt = start.addSecs(i * 7);
                    run.completedAt = run.startedAt.addMSecs(1534);
                    run.durationMs = 1534;
                    // The line break, the quotes and the comma are what CSV has to quote, so the
                    // export meets them in every row.
                    run.output = sentence(random, 80) + QStringLiteral("\n\"quoted\", and more");
                    run.outputFilePath = QStringLiteral("/home/user/out/report.md");
                    run.triggerType = RunOrigin::automated;
                    run.triggerID = QUuid::createUuid();
                    run.triggerNameSnapshot = QStringLiteral("Inbox");
                    run.rawJsonResult = QStringLiteral("{\"type\":\"result\",\"ok\":true}");
                    run.sessionId = QStringLiteral("session-1");
                    run.inputTokens = 1200;
                    run.outputTokens = 640;
                    run.totalTokens = 1840;
                    run.costUsd = 0.0125;
                    run.chainDepth = 0;
                    if (auto saved = RecordOperations::insert(db, RunRecord(run)); !saved)
                        return saved;
                }
                return {};
            });
        }
        return bool(filled);
    }
};

// Builds the library on the first call and returns the same one afterwards. A library that could
// not be filled ends the process, so nothing is timed on a partial one.
Fixture &fixture()
{
    static Fixture instance;
    // A static of its own makes open() run once; a second run would insert another full set of
    // records.
    static const bool ready = instance.open();
    if (!ready)
        std::abort();
    return instance;
}

// How the bare query reads a column: three calls (type, then text and length), or one value handle
// whose type, text and length are read without going back to the statement, as RowCursor does.
enum class ColumnReads { byCall, byValue };

// Reads each column of the current row by its stored type and returns a sum that depends on the
// values, so that the reads have a result to hand on. The sum mixes text lengths with single bits
// and is not a size.
qint64 readByValue(sqlite3_stmt *statement)
{
    qint64 bytes = 0;
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        sqlite3_value *value = sqlite3_column_value(statement, c);
        switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER:
            // Only the lowest bit is added: the value is used, yet large integers cannot overflow
            // the sum.
            bytes += sqlite3_value_int64(value) & 1;
            break;
        case SQLITE_FLOAT:
            bytes += sqlite3_value_double(value) > 0;
            break;
        case SQLITE_TEXT:
            // The text is asked for before its length, because this call may convert the value and
            // the length must be that of the converted text.
            sqlite3_value_text(value);
            bytes += sqlite3_value_bytes(value);
            break;
        case SQLITE_BLOB:
            sqlite3_value_blob(value);
            bytes += sqlite3_value_bytes(value);
            break;
        default:
            break;
        }
    }
    return bytes;
}

// Steps one statement through the C API, reading every column as a consumer must.
qint64 bareQuery(sqlite3 *db, const char *sql, const std::vector<std::string> &texts, qint64 limit,
                 ColumnReads reads = ColumnReads::byCall)
{
    // The statement is prepared and finalized on each call, so the time of a bare query includes
    // compiling its SQL.
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    // SQLite numbers parameters from 1. The texts come first and the limit takes the next number:
    // with two texts it is parameter 3, with none it is parameter 1.
    int index = 1;
    for (const std::string &text : texts)
        sqlite3_bind_text(statement, index++, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, index, limit);
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (reads == ColumnReads::byValue) {
            bytes += readByValue(statement);
            continue;
        }
        const int columns = sqlite3_column_count(statement);
        for (int c = 0; c < columns; ++c) {
            // The same reads as in readByValue(), but each call goes through the statement and
            // names the column again.
            switch (sqlite3_column_type(statement, c)) {
            case SQLITE_INTEGER:
                bytes += sqlite3_column_int64(statement, c) & 1;
                break;
            case SQLITE_FLOAT:
                bytes += sqlite3_column_double(statement, c) > 0;
                break;
            case SQLITE_TEXT:
                sqlite3_column_text(statement, c);
                bytes += sqlite3_column_bytes(statement, c);
                break;
            case SQLITE_BLOB:
                sqlite3_column_blob(statement, c);
                bytes += sqlite3_column_bytes(statement, c);
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(statement);
    return bytes;
}

// Owns one read-only connection for the length of a benchmark, opened before the timed loop and
// closed when the benchmark returns. Calling fixture() for the path makes sure that the library is
// filled first.
struct BareConnection {
    sqlite3 *db = nullptr;
    // Opened as SQLite opens by default: with the connection's lock, taken by every call.
    explicit BareConnection(int flags = 0) : db(bench::openBare(fixture().path, SQLITE_OPEN_READONLY | flags))
    {
    }
    ~BareConnection() { sqlite3_close_v2(db); }
};

// A broad search: with 120 words drawn from 24, about 99 in 100 prompt texts contain both "review"
// and "summary". An empty result is reported as an error, so that a broken search does not pass as
// a fast one.
void searchFullText(benchmark::State &state)
{
    const SearchService service(fixture().pool);
    for (auto _ : state) {
        auto results = service.search(QStringLiteral("rev sum"), searchLimit);
        if (!results || results->isEmpty())
            state.SkipWithError("search failed");
        benchmark::DoNotOptimize(results);
    }
}

void bareFullText(benchmark::State &state)
{
    BareConnection bare;
    const QByteArray sql = SearchService::fullTextSearchSql().toUtf8();
    // Written out by hand: the match expression with each word as a prefix, then the text as
    // typed. They have to stay equal to what the service binds for "rev sum", or the two sides no
    // longer do the same work.
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery(bare.db, sql.constData(), {"rev* sum*", "rev sum"}, searchLimit));
}

// A query that few prompts match: the query itself is quick, so fixed costs around it show.
void searchSelective(benchmark::State &state)
{
    const SearchService service(fixture().pool);
    for (auto _ : state) {
        auto results = service.search(QStringLiteral("quok"), searchLimit);
        // Only prompt 5000 contains a word starting with "quok", so any other count means that the
        // search or the fixture has changed.
        if (!results || results->size() != 1)
            state.SkipWithError("search failed");
        benchmark::DoNotOptimize(results);
    }
}

void bareSelective(benchmark::State &state)
{
    BareConnection bare;
    const QByteArray sql = SearchService::fullTextSearchSql().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery(bare.db, sql.constData(), {"quok*", "quok"}, searchLimit));
}

// Searches for punctuation alone, which is found in the 200 marked prompts; its counterpart runs
// the substring SQL.
void searchSubstring(benchmark::State &state)
{
    const SearchService service(fixture().pool);
    for (auto _ : state) {
        auto results = service.search(QStringLiteral("--"), searchLimit);
        if (!results || results->isEmpty())
            state.SkipWithError("search failed");
        benchmark::DoNotOptimize(results);
    }
}

void bareSubstring(benchmark::State &state)
{
    BareConnection bare;
    const QByteArray sql = SearchService::substringSearchSql().toUtf8();
    // The same pattern is bound three times, as parameters 1 to 3, and the limit follows as
    // parameter 4.
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery(bare.db, sql.constData(), {"%--%", "%--%", "%--%"}, searchLimit));
}

void runSummaries(benchmark::State &state)
{
    const RunRepository runs(fixture().pool);
    for (auto _ : state) {
        auto summaries = runs.fetchRunSummaries(runCount);
        // A shorter list would make the application's side look faster than the bare query, which
        // steps through all the rows.
        if (!summaries || summaries->size() != runCount)
            state.SkipWithError("summaries failed");
        benchmark::DoNotOptimize(summaries);
    }
}

void bareSummaries(benchmark::State &state)
{
    BareConnection bare;
    const QByteArray sql = RunRepository::runSummariesSql().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery(bare.db, sql.constData(), {}, runCount));
}

// The same, as the library's own connections read: no connection lock, one value handle per column.
void bareSummariesUnlocked(benchmark::State &state)
{
    BareConnection bare(SQLITE_OPEN_NOMUTEX);
    const QByteArray sql = RunRepository::runSummariesSql().toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(bareQuery(bare.db, sql.constData(), {}, runCount, ColumnReads::byValue));
}

// What returning the summaries costs by itself: 100,000 empty summaries in one list.
void runListAlone(benchmark::State &state)
{
    for (auto _ : state) {
        QList<RunSummary> runs;
        // Reserved up front, so growing the list is not part of the cost. The list is destroyed
        // inside the loop, as the summaries are in runSummaries(), so both times include freeing
        // it.
        runs.reserve(runCount);
        for (int i = 0; i < runCount; ++i)
            runs.emplaceBack();
        benchmark::DoNotOptimize(runs);
    }
}

// The export as the user gets it: the whole history written to a file beside the library, on the
// disk.
void csvExport(benchmark::State &state)
{
    const RunRepository runs(fixture().pool);
    const QString path = fixture().library.folder() + QStringLiteral("/run-history.csv");
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!runs.writeRunHistoryCSV(path))
            state.SkipWithError("export failed");
        // The size is read back from the finished file. The total becomes the bytes_per_second
        // counter that main prints.
        bytes += QFileInfo(path).size();
    }
    QFile::remove(path);
    state.SetBytesProcessed(bytes);
}

// The machine's floor for the export: the same columns stepped through the bare C API, each value's
// bytes copied into pieces with a separator, written to a file that is synced and renamed.
void bareCsvExport(benchmark::State &state)
{
    BareConnection bare;
    // The column names come from the export's own header, so both sides read the same columns in
    // the same order. That works only while each header name is also a column of `runs`.
    const QByteArray sql =
        (QStringLiteral("SELECT ") + RunRepository::csvHeader().join(QStringLiteral(", ")) +
         QStringLiteral(" FROM runs ORDER BY startedAt DESC"))
            .toUtf8();
    const QByteArray path = QFile::encodeName(fixture().library.folder() + QStringLiteral("/bare.csv"));
    // In the same folder as the final file, so that the rename stays within one file system.
    const QByteArray temporary = path + ".part";
    qint64 bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        QByteArray piece;
        // Room for 1.5 MiB, while a piece is handed over once it reaches 1 MiB. The row that
        // crosses the mark can run over by up to half a MiB without a new allocation.
        piece.reserve(3 << 19);
        const auto hand = [&] {
            // A short write counts as a failure too, since the rest of the piece is not written
            // again.
            if (::write(fd, piece.constData(), size_t(piece.size())) != piece.size())
                state.SkipWithError("write failed");
            bytes += piece.size();
            // Empties the piece but keeps its reserved memory for the next one.
            piece.truncate(0);
        };
        sqlite3_stmt *statement = nullptr;
        sqlite3_prepare_v2(bare.db, sql.constData(), -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int c = 0; c < columns; ++c) {
                // Numbers are converted to text by this call, which therefore comes before the one
                // for the length. A NULL column has length 0 and leaves just its separator.
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, c));
                piece.append(text, sqlite3_column_bytes(statement, c));
                piece.append(',');
            }
            piece.append('\n');
            if (piece.size() >= 1 << 20)
                hand();
        }
        sqlite3_finalize(statement);
        // Writes the rows left over since the last full piece.
        hand();
        ::fsync(fd);
        ::close(fd);
        ::rename(temporary.constData(), path.constData());
    }
    ::unlink(path.constData());
    state.SetBytesProcessed(bytes);
}

// Measured by the wall clock, so waiting counts as well. The searches repeat for at least a second
// because one is short; the benchmarks over the whole history have a fixed, small number of
// iterations.
BENCHMARK(searchFullText)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareFullText)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(searchSelective)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareSelective)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(searchSubstring)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(bareSubstring)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(runSummaries)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(bareSummaries)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(bareSummariesUnlocked)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(runListAlone)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(csvExport)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(bareCsvExport)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Filled before any benchmark starts, so a failure ends the program here.
    fixture();
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("search, full text / bare SQL: %.2f (target at most 3)\n",
                reporter.ratio("searchFullText", "bareFullText"));
    std::printf("search, selective full text / bare SQL: %.2f (target at most 3)\n",
                reporter.ratio("searchSelective", "bareSelective"));
    std::printf("search, substring / bare SQL: %.2f (target at most 3)\n",
                reporter.ratio("searchSubstring", "bareSubstring"));
    std::printf("run summaries of %d runs / bare SQL: %.2f (target at most 1.5)\n", runCount,
                reporter.ratio("runSummaries", "bareSummaries"));
    std::printf("  against the bare SQL read as our connections read (no lock, one value per column): %.2f\n",
                reporter.ratio("runSummaries", "bareSummariesUnlocked"));
    std::printf("  of which a list of %d empty summaries alone / bare SQL: %.2f\n", runCount,
                reporter.ratio("runListAlone", "bareSummaries"));
    // Avoids dividing by zero when there is no time for the bare query. As an example, 300 ms for
    // the summaries, 20 ms for the list and 200 ms for the bare query give (300 - 20) / 200 =
    // 1.40.
    if (reporter.realTime("bareSummaries") > 0)
        std::printf("  reading and converting the rows, without that list / bare SQL: %.2f\n",
                    bench::ratio(reporter.realTime("runSummaries") - reporter.realTime("runListAlone"),
                                 reporter.realTime("bareSummaries")));
    // Skipped when the export has no recorded run, for instance because a filter left it out.
    if (const auto *found = reporter.run("csvExport")) {
        const auto &csv = *found;
        // The recorded time is the total over all iterations, so it is divided to get the seconds
        // of one export.
        const double seconds = csv.real_accumulated_time / double(csv.iterations);
        // Holds bytes per second; the division by 1e6 follows when it is printed. Multiplied by
        // `seconds` it gives the bytes of one export, which are then divided by the CPU time: 100
        // MB/s over 2 s with 1 s of CPU time prints as 200 MB/s.
        const double megabytes =
            csv.counters.count("bytes_per_second") ? csv.counters.at("bytes_per_second").value : 0.0;
        const double cpuSeconds = csv.cpu_accumulated_time / double(csv.iterations);
        std::printf("CSV export of %d runs to a file: %.0f MB/s over %.2f s per export (target at least 70 "
                    "MB/s); %.0f MB/s of the process's CPU time\n",
                    runCount, megabytes / 1e6, seconds,
                    cpuSeconds > 0 ? megabytes * seconds / cpuSeconds / 1e6 : 0.0);
        std::printf("  against the bare read of the same columns written to a file: %.2f\n",
                    reporter.ratio("csvExport", "bareCsvExport"));
    }
    return 0;
}
