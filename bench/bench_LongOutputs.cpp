// Runs that return long outputs, against their floors: the same runs returning a line. A run lands
// through the application's run writer (queued, then finished with a 5 MB output and its parsed
// text) on an encrypted library as the application keeps it; after ten such runs, the run
// history's list and the dashboard's statistics are read as the screens read them after every run.
// Landing may cost what storing the texts once costs; the list must not grow with them (a read of
// the rows would walk every long output's overflow pages). Ratios from one run.
#include "EncryptedLibrary.h"
#include "RecordingReporter.h"
#include "SampleRuns.h"
#include "Services/Execution/RunWriter.h"
#include "Storage/LibraryStatisticsRepository.h"
#include "Storage/RunRepository.h"
#include "Utilities/MonotonicClock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <map>

namespace {

enum Size { tiny, long5MB };

constexpr int landedRuns = 10;
constexpr qsizetype longOutputCharacters = 5 * 1000 * 1000;

// One library per size, holding the runs its landing benchmark wrote.
struct Library {
    bench::EncryptedLibrary library;
    RunWriter writer{library.pool(), MonotonicClock::system()};
    int landed = 0;
};

Library &library(Size size)
{
    static std::map<Size, std::unique_ptr<Library>> libraries;
    auto &slot = libraries[size];
    if (!slot)
        slot = std::make_unique<Library>();
    return *slot;
}

QString outputOf(Size size)
{
    if (size == tiny)
        return QStringLiteral("Done: the summary is in notes.md.\n");
    // Lines of a report, as a tool prints them.
    QString text;
    text.reserve(longOutputCharacters);
    QRandomGenerator random(3);
    while (text.size() < longOutputCharacters)
        text += bench::sentence(random, 12) + QLatin1Char('\n');
    text.truncate(longOutputCharacters);
    return text;
}

// One run landing: its queued row, then its end with the output and the parsed text, written and
// committed by the writer's thread.
void landing(benchmark::State &state)
{
    const auto size = Size(state.range(0));
    Library &on = library(size);
    const QString output = outputOf(size);
    const QDateTime start(QDate(2026, 4, 14), QTime(9, 0), Qt::UTC);
    for (auto _ : state) {
        state.PauseTiming();
        Run run = bench::finishedRun(on.landed++, start);
        const RunStatus status = run.status;
        run.status = RunStatus::running;
        run.completedAt.reset();
        run.durationMs.reset();
        on.writer.write(run, true);
        on.writer.flush();
        state.ResumeTiming();
        run.status = status;
        run.completedAt = run.startedAt.addMSecs(1534);
        run.durationMs = 1534;
        run.output = output;
        run.parsedTextOutput = output;
        on.writer.write(run, false);
        on.writer.flush();
    }
}

// What the run history and the dashboard read after a run: the listed summaries and the statistics.
void list(benchmark::State &state)
{
    const auto size = Size(state.range(0));
    const auto pool = library(size).library.pool();
    const RunRepository runs(pool);
    const LibraryStatisticsRepository statistics(pool);
    const QDateTime now(QDate(2026, 4, 15), QTime(12, 0), Qt::UTC);
    QList<QDateTime> days;
    for (int day = 14; day >= 0; --day)
        days.append(now.addDays(-day));
    for (auto _ : state) {
        auto listed = runs.fetchRunSummaries(500);
        auto read = statistics.fetchStatistics(now.addDays(-30), days, 5);
        if (!listed || listed->size() != library(size).landed || !read ||
            read->period.runCount != listed->size())
            state.SkipWithError("the list could not be read");
        benchmark::DoNotOptimize(listed);
        benchmark::DoNotOptimize(read);
    }
}

BENCHMARK(landing)
    ->Arg(tiny)
    ->Arg(long5MB)
    ->Iterations(landedRuns)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(list)->Arg(tiny)->Arg(long5MB)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    std::printf("one run landing with a 5 MB output / with a line: %.1f (the cost of storing 10 MB of text "
                "once, no more)\n",
                ratio(reporter.realTime("landing", long5MB), reporter.realTime("landing", tiny)));
    std::printf("list and statistics after %d runs with 5 MB outputs / with a line: %.2f (target about 1)\n",
                landedRuns, ratio(reporter.realTime("list", long5MB), reporter.realTime("list", tiny)));
    return 0;
}
