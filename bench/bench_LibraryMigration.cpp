// The update's rewrite of long error messages (the bounded message, the whole text beside it) on an
// encrypted library with long failures among many short runs, against the same rewrite in plain SQL
// on the same file: the statement that moves each long text beside a cut of its first code points.
// Measured in turns, each side on the file as the other found it, the rewrite undone between
// samples. The goal is the floor plus a little: at most 1.25.
#include "EncryptedLibrary.h"
#include "PairedSamples.h"
#include "RecordingReporter.h"

#include "Models/RunErrorMessage.h"
#include "Storage/MigrationDataRewrites.h"
#include "Utilities/UuidText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int shortRuns = 5'000;
constexpr int longFailures = 12;
constexpr double goal = 1.25;

// Every stored text as a tool's stderr: lines of a traceback, with some that are not ASCII.
QString longError(int n)
{
    return QStringLiteral("Exit %1: ").arg(n) +
           QStringLiteral("Traceback (most recent call last): file \u201cmain.py\u201d, line 12 \u2014 "
                          "\u9519\u8BEF\n")
               .repeated(2'000'000 / 64);
}

bench::EncryptedLibrary &library()
{
    static bench::EncryptedLibrary *shared = [] {
        auto *made = new bench::EncryptedLibrary;
        const auto filled = made->pool()->write([](DatabaseConnection &db) -> Expected<void, DatabaseError> {
            const QDateTime start = QDateTime::currentDateTimeUtc().addDays(-30);
            constexpr int step = shortRuns / longFailures;
            for (int n = 0; n < shortRuns; ++n) {
                const bool isLong = n % step == 0 && n / step < longFailures;
                auto done = db.execute(
                    QStringLiteral(
                        "INSERT INTO runs (id, status, startedAt, triggerType, output, errorMessage) "
                        "VALUES (?, ?, ?, 'manual', ?, ?)"),
                    {UuidText::format(UuidText::generate()),
                     isLong ? QStringLiteral("failed") : QStringLiteral("succeeded"), start.addSecs(n),
                     QStringLiteral("A short answer."), isLong ? SqlValue(longError(n)) : SqlValue()});
                if (!done)
                    return done;
            }
            return {};
        });
        if (!filled) {
            std::fprintf(stderr, "the library could not be filled: %s\n",
                         qPrintable(filled.error().description()));
            std::abort();
        }
        return made;
    }();
    return *shared;
}

// The file as an older release left it: the whole texts in the messages again.
bool undo()
{
    return bool(library().pool()->write([](DatabaseConnection &db) {
        return db.execute(
            QStringLiteral("UPDATE runs SET errorMessage = fullErrorMessage, fullErrorMessage = NULL "
                           "WHERE fullErrorMessage IS NOT NULL"));
    }));
}

const QString floorSql = QStringLiteral("UPDATE runs SET fullErrorMessage = errorMessage, errorMessage = "
                                        "substr(errorMessage, 1, %1) || '\u2026'\n"
                                        "WHERE rowid IN (SELECT rowid FROM runs INDEXED BY "
                                        "runs_started_summary_idx WHERE length(errorMessage) > %1)")
                             .arg(RunErrorMessage::maximumLength);

double timed(const std::function<Expected<void, DatabaseError>(DatabaseConnection &)> &work)
{
    if (!undo())
        return -1;
    QElapsedTimer timer;
    timer.start();
    if (!library().pool()->write(work))
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

void boundErrorMessagesAgainstPlainSql(benchmark::State &state)
{
    library();
    bench::PairedSamples pairs;
    for (auto _ : state) {
        const auto ours = [] { return timed(MigrationDataRewrites::boundRunErrorMessages); };
        const auto bare = [] { return timed([](DatabaseConnection &db) { return db.execute(floorSql); }); };
        double o = 0;
        double b = 0;
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            o = ours();
            b = bare();
        } else {
            b = bare();
            o = ours();
        }
        if (o < 0 || b < 0) {
            state.SkipWithError("a rewrite failed");
            return;
        }
        pairs.add(o, b);
    }
    pairs.report(state);
    if (pairs.ratio() > goal)
        state.SkipWithError("the rewrite costs more than its goal against plain SQL");
}

} // namespace

BENCHMARK(boundErrorMessagesAgainstPlainSql)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(7);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const benchmark::BenchmarkReporter::Run *run = reporter.run("boundErrorMessagesAgainstPlainSql");
    const auto counter = [run](const char *key) {
        if (!run)
            return 0.0;
        const auto found = run->counters.find(key);
        return found == run->counters.end() ? 0.0 : double(found->second);
    };
    std::printf("bounding %d long error messages among %d runs / the same rewrite in plain SQL, in turns: "
                "%.2f [%.2f, %.2f] (goal at most %.2f); %.0f ms against %.0f\n",
                longFailures, shortRuns, counter("ratio"), counter("ratio_q1"), counter("ratio_q3"), goal,
                counter("ours"), counter("bare"));
    return run && !run->error_occurred ? 0 : 1;
}
