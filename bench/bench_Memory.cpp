// Idle memory of the built application: its resident set a few seconds after its window maps, on a
// library of 10,000 prompts and 100,000 runs and on an empty one, against a bare Qt widgets window
// launched the same way (bench_Startup's launcher and prepared library). Ratios from one run.
#include "AppLaunch.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {

// Slept in full after the window maps, so three iterations of one benchmark take at least 12
// seconds.
constexpr int idleMilliseconds = 4000;

// Set by main before any benchmark runs; idleResident dereferences it without a check, which is
// why main returns early when it is null.
std::unique_ptr<bench::DesktopSession> session;

void idleResident(benchmark::State &state, const QString &program, const char *home)
{
    const bench::Home on = bench::keptHome(home);
    // Done ahead of the loop, so this step adds no sample to the median.
    bench::warmUp(*session, program, on);
    std::vector<double> mebibytes;
    for (auto _ : state) {
        // Scoped to the iteration: each sample comes from a launch of its own, destroyed before
        // the next begins.
        bench::Launch launch(*session, program, on);
        // Returning here leaves rss_mib unset, and rss() then gives 0 for this benchmark.
        if (launch.waitForMap() < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        QThread::msleep(idleMilliseconds);
        // KiB to MiB: 153600 becomes 150.0.
        mebibytes.push_back(double(launch.residentKiB()) / 1024);
    }
    state.counters["rss_mib"] = bench::median(mebibytes);
}

void bareWindow(benchmark::State &state)
{
    idleResident(state, bench::bareWindowProgram(), "bare");
}
// The count is fixed because the result is the counter, not the time, which is mostly the sleep.
BENCHMARK(bareWindow)->Iterations(3)->Unit(benchmark::kMillisecond);

void emptyLibrary(benchmark::State &state)
{
    idleResident(state, bench::applicationProgram(), "empty");
}
BENCHMARK(emptyLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);

void largeLibrary(benchmark::State &state)
{
    idleResident(state, bench::applicationProgram(), "large");
}
BENCHMARK(largeLibrary)->Iterations(3)->Unit(benchmark::kMillisecond);

double rss(const bench::RecordingReporter &reporter, const char *name)
{
    // Null when the benchmark has no recorded run, for example when a command-line filter left it
    // out.
    const auto *run = reporter.run(name);
    return run && run->counters.count("rss_mib") ? double(run->counters.at("rss_mib")) : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    session = bench::prepareLaunches("bench_Memory");
    if (!session)
        return 1;

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bare = rss(reporter, "bareWindow");
    const double empty = rss(reporter, "emptyLibrary");
    const double large = rss(reporter, "largeLibrary");
    std::printf("idle RSS: bare window %.1f MiB, empty library %.1f MiB, %d prompts and %d runs %.1f MiB\n",
                bare, empty, bench::largeLibraryPrompts, bench::largeLibraryRuns, large);
    std::printf("idle RSS, large library / bare window: %.2f (target at most 3)\n",
                bench::ratio(large, bare));
    std::printf("idle RSS, large library / empty library: %.2f (target at most 1.2)\n",
                bench::ratio(large, empty));
    // Ends the session while the QCoreApplication still exists; as a global it would otherwise
    // outlive it.
    session.reset();
    return 0;
}
