// Start-up of the built application, launched as a child on a private Xvfb display: time from exec
// to its window's first map (seen through X11) on a library of 10,000 prompts and 100,000 runs and
// on an empty one, how long its GUI thread leaves a ping every 10 ms unanswered in the first 3 s
// after the map, and how many key derivations a launch runs. Baselines in the same run: a bare Qt
// widgets window launched the same way, and one key derivation in this process. The large library
// is prepared once and kept in the build tree. Ratios from one run.
#include "AppLaunch.h"
#include "RecordingReporter.h"
#include "Storage/LibraryKey.h"

#include <benchmark/benchmark.h>

#include <QFileInfo>

namespace {

constexpr int promptCount = 10'000;
constexpr int runCount = 100'000;
constexpr int launches = 5;

std::unique_ptr<bench::DesktopSession> session;

bench::Home home(const char *name)
{
    return bench::Home{bench::cacheFolder() + QLatin1Char('/') + QLatin1String(name)};
}

// The first launch on a home does the first-launch work (a new library, settings): not timed.
void warmUp(const QString &program, const bench::Home &on)
{
    static QStringList warmed;
    const QString key = program + on.root;
    if (warmed.contains(key))
        return;
    warmed.append(key);
    bench::Launch launch(*session, program, on);
    launch.waitForMap();
}

void mapTime(benchmark::State &state, const QString &program, const bench::Home &on)
{
    warmUp(program, on);
    const QString log = on.root + QStringLiteral("/derivations");
    double derivations = 0;
    for (auto _ : state) {
        QFile::remove(log);
        bench::Launch launch(*session, program, on, log);
        const double milliseconds = launch.waitForMap();
        if (milliseconds < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        state.SetIterationTime(milliseconds / 1000);
        derivations += double(QFileInfo(log).size());
    }
    state.counters["derivations_before_map"] = derivations / double(state.iterations());
}

void pingGap(benchmark::State &state, const QString &program, const bench::Home &on)
{
    warmUp(program, on);
    const QString log = on.root + QStringLiteral("/derivations");
    double derivations = 0;
    for (auto _ : state) {
        QFile::remove(log);
        bench::Launch launch(*session, program, on, log);
        if (launch.waitForMap() < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        state.SetIterationTime(launch.longestPingGap() / 1000);
        derivations += double(QFileInfo(log).size());
    }
    state.counters["derivations_per_launch"] = derivations / double(state.iterations());
}

void bareWindow(benchmark::State &state)
{
    mapTime(state, bench::bareWindowProgram(), home("bare"));
}
BENCHMARK(bareWindow)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

void emptyLibrary(benchmark::State &state)
{
    mapTime(state, bench::applicationProgram(), home("empty"));
}
BENCHMARK(emptyLibrary)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

void largeLibrary(benchmark::State &state)
{
    mapTime(state, bench::applicationProgram(), home("large"));
}
BENCHMARK(largeLibrary)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

// One derivation as every launch runs it: the passphrase's PBKDF2 under a file's salt.
void keyDerivation(benchmark::State &state)
{
    const QString passphrase = QString(44, QLatin1Char('k'));
    const QByteArray salt(LibraryKey::saltSize, '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryKey::rawKey(passphrase, salt));
}
BENCHMARK(keyDerivation)->Iterations(launches)->Unit(benchmark::kMillisecond);

void bareWindowPingGap(benchmark::State &state)
{
    pingGap(state, bench::bareWindowProgram(), home("bare"));
}
BENCHMARK(bareWindowPingGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void largeLibraryPingGap(benchmark::State &state)
{
    pingGap(state, bench::applicationProgram(), home("large"));
}
BENCHMARK(largeLibraryPingGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    bench::nameAsTheApplication();
    benchmark::Initialize(&argc, argv);
    session = std::make_unique<bench::DesktopSession>(bench::cacheFolder() + QStringLiteral("/keyring"));
    if (session->error) {
        std::fprintf(stderr, "bench_Startup: %s\n", session->error);
        return 1;
    }
    std::printf("preparing the large library (once; kept in %s)\n", qPrintable(bench::cacheFolder()));
    std::fflush(stdout);
    if (!bench::prepareLibrary(home("large"), promptCount, runCount)) {
        std::fprintf(stderr, "bench_Startup: the large library could not be prepared\n");
        return 1;
    }
    // Made anew by the first launch of each run, under the key the keyring holds now.
    QDir(home("empty").root).removeRecursively();

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    const double bare = reporter.realTime("bareWindow");
    const double derivation = reporter.realTime("keyDerivation");
    const double large = reporter.realTime("largeLibrary");
    std::printf(
        "exec to map, %d prompts and %d runs / (bare window + one derivation): %.2f (target at most 1.2)\n",
        promptCount, runCount, ratio(large, bare + derivation));
    std::printf("exec to map, large library / empty library: %.2f (target at most 1.1)\n",
                ratio(large, reporter.realTime("emptyLibrary")));
    std::printf("exec to map, large library / bare window: %.2f\n", ratio(large, bare));
    std::printf("longest unanswered ping in the first 3 s after the map, large library / bare window: %.2f "
                "(target at most 3)\n",
                reporter.ratio("largeLibraryPingGap", "bareWindowPingGap"));
    if (const auto *run = reporter.run("largeLibraryPingGap"))
        std::printf("key derivations per launch: %.0f (target 1)\n",
                    double(run->counters.at("derivations_per_launch")));
    session.reset();
    return 0;
}
