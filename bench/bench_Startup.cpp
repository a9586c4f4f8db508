// Start-up of the built application, launched as a child on a private Xvfb display: time from exec
// to its window's first paint (seen through X11) on a library of 10,000 prompts and 100,000 runs and
// on an empty one, how long its GUI thread leaves a ping every 10 ms unanswered in the first 3 s
// after the map, and how many key derivations a launch runs. The floor, in the same run: the larger
// of a bare Qt widgets window launched the same way (to its first paint) and the library's opening
// in this process as a launch opens it (the key from the keyring, one derivation, the open), since a
// launch builds its window while the library opens. One key derivation alone (OpenSSL's, and the
// application's own) is shown beside it. The large library is prepared once and kept in the build
// tree. The launches are measured in turns with their floor (see PairedSamples.h) and reported as
// the median of the turns' ratios. VC_BENCH_APP launches another build of the application instead.
#include "AppLaunch.h"
#include "PairedSamples.h"
#include "RecordingReporter.h"
#include "Storage/LibraryKey.h"
#include "Storage/LibraryOpening.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <vector>

#include <openssl/evp.h>

namespace {

constexpr int launches = 5;

std::unique_ptr<bench::DesktopSession> session;

// One launch of `program` on `on`, timed by `measure` (-1: no window was mapped). The key
// derivations the launch ran by then are added to `derivations`.
double launchOnce(const QString &program, const bench::Home &on,
                  const std::function<double(bench::Launch &)> &measure, double &derivations)
{
    bench::warmUp(*session, program, on);
    const QString log = on.root + QStringLiteral("/derivations");
    QFile::remove(log);
    bench::Launch launch(*session, program, on, log);
    const double milliseconds = measure(launch);
    derivations += double(QFileInfo(log).size());
    return milliseconds;
}

// The large library opened in this process as a launch opens it: its key read from the keyring,
// one derivation, the open and the schema check. Milliseconds; -1 when it did not open.
double largeLibraryOpening()
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(bench::keptHome("large").data()));
    const auto start = std::chrono::steady_clock::now();
    SharedOpening opening = LibraryOpening::openShared();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return opening.database && !opening.issue ? took.count() : -1;
}

// Per iteration, in one turn: the bare window to its first paint, the large library's opening in
// this process, and the application to its first paint on the empty and on the large library (in
// that order, then the reverse in the next turn). The large library's launch is paired with the
// larger of the bare window and the opening, with the empty library and with the bare window.
void firstPaintInTurns(benchmark::State &state)
{
    const QString application = bench::applicationProgram();
    const bench::Home bare = bench::keptHome("bare");
    const bench::Home empty = bench::keptHome("empty");
    const bench::Home large = bench::keptHome("large");
    double maps = 0; // the large library's launches'
    double derivations = 0;
    double ignored = 0;
    const auto firstPaintNoting = [](double &mapped) {
        return [&mapped](bench::Launch &launch) {
            const double painted = launch.waitForFirstPaint();
            mapped += launch.waitForMap();
            return painted;
        };
    };
    const auto firstPaint = firstPaintNoting(ignored);
    bench::PairedSamples floor;
    bench::PairedSamples ofEmpty;
    bench::PairedSamples ofBare;
    std::vector<double> openings;
    for (auto _ : state) {
        double bareMs = 0;
        double openingMs = 0;
        double emptyMs = 0;
        double largeMs = 0;
        const std::function<void()> steps[] = {
            [&] { bareMs = launchOnce(bench::bareWindowProgram(), bare, firstPaint, ignored); },
            [&] { openingMs = largeLibraryOpening(); },
            [&] { emptyMs = launchOnce(application, empty, firstPaint, ignored); },
            [&] { largeMs = launchOnce(application, large, firstPaintNoting(maps), derivations); },
        };
        const bool reversed = bench::PairedSamples::oursFirst(floor.size());
        for (std::size_t i = 0; i < std::size(steps); ++i)
            steps[reversed ? std::size(steps) - 1 - i : i]();
        if (bareMs < 0 || emptyMs < 0 || largeMs < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        if (openingMs < 0) {
            state.SkipWithError("the large library did not open");
            return;
        }
        floor.add(largeMs, std::max(bareMs, openingMs));
        ofEmpty.add(largeMs, emptyMs);
        ofBare.add(largeMs, bareMs);
        openings.push_back(openingMs);
        state.SetIterationTime((bareMs + openingMs + emptyMs + largeMs) / 1000);
    }
    floor.report(state);
    ofEmpty.report(state, "empty_");
    ofBare.report(state, "bare_");
    state.counters["opening_ms"] = bench::median(openings);
    state.counters["derivations_before_paint"] = derivations / double(state.iterations());
    state.counters["map_ms"] = maps / double(state.iterations());
}
BENCHMARK(firstPaintInTurns)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

// One derivation, as OpenSSL's PBKDF2 runs it: the passphrase's PBKDF2-HMAC-SHA512 under a file's
// salt. The application derives the same key in about half this time (below), so its launch is also
// compared with that.
void keyDerivation(benchmark::State &state)
{
    const QByteArray passphrase(44, 'k');
    const QByteArray salt(LibraryKey::saltSize, '\x5a');
    unsigned char key[LibraryKey::keySize];
    for (auto _ : state) {
        benchmark::DoNotOptimize(PKCS5_PBKDF2_HMAC(passphrase.constData(), int(passphrase.size()),
                                                   reinterpret_cast<const unsigned char *>(salt.constData()),
                                                   int(salt.size()), LibraryKey::derivationRounds,
                                                   EVP_sha512(), LibraryKey::keySize, key));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(keyDerivation)->Iterations(launches)->Unit(benchmark::kMillisecond);

// The derivation every launch runs.
void applicationKeyDerivation(benchmark::State &state)
{
    const QString passphrase = QString(44, QLatin1Char('k'));
    const QByteArray salt(LibraryKey::saltSize, '\x5a');
    for (auto _ : state)
        benchmark::DoNotOptimize(LibraryKey::rawKey(passphrase, salt));
}
BENCHMARK(applicationKeyDerivation)->Iterations(launches)->Unit(benchmark::kMillisecond);

// The longest unanswered ping after the map, the bare window's launch and the large library's in
// turns.
void pingGapInTurns(benchmark::State &state)
{
    const auto gap = [](bench::Launch &launch) {
        return launch.waitForMap() < 0 ? -1 : launch.longestPingGap();
    };
    double derivations = 0;
    double ignored = 0;
    bench::PairedSamples pairs;
    for (auto _ : state) {
        double bareMs = 0;
        double largeMs = 0;
        const auto bare = [&] {
            bareMs = launchOnce(bench::bareWindowProgram(), bench::keptHome("bare"), gap, ignored);
        };
        const auto large = [&] {
            largeMs = launchOnce(bench::applicationProgram(), bench::keptHome("large"), gap, derivations);
        };
        if (bench::PairedSamples::oursFirst(pairs.size())) {
            large();
            bare();
        } else {
            bare();
            large();
        }
        if (bareMs < 0 || largeMs < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        pairs.add(largeMs, bareMs);
        state.SetIterationTime((bareMs + largeMs) / 1000);
    }
    pairs.report(state);
    state.counters["derivations_per_launch"] = derivations / double(state.iterations());
}
BENCHMARK(pingGapInTurns)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    session = bench::prepareLaunches("bench_Startup");
    if (!session)
        return 1;

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    const char *const paint = "firstPaintInTurns";
    std::printf("exec to first paint, %d prompts and %d runs / max(bare window, library opening), in turns: "
                "%s (target at most 1.3); medians %.0f ms against %.0f\n",
                bench::largeLibraryPrompts, bench::largeLibraryRuns, reporter.pairedRatio(paint).c_str(),
                reporter.counter(paint, "ours"), reporter.counter(paint, "bare"));
    std::printf("exec to first paint, large library / empty library, in turns: %s (target at most 1.1)\n",
                reporter.pairedRatio(paint, "empty_").c_str());
    std::printf("exec to first paint, large library / bare window, in turns: %s; bare window %.0f ms\n",
                reporter.pairedRatio(paint, "bare_").c_str(), reporter.counter(paint, "bare_bare"));
    const double opening = reporter.counter(paint, "opening_ms");
    std::printf(
        "library opening / one derivation (OpenSSL's, the application's): %.2f, %.2f; opening %.0f ms\n",
        ratio(opening, reporter.realTime("keyDerivation")),
        ratio(opening, reporter.realTime("applicationKeyDerivation")), opening);
    std::printf("longest unanswered ping in the first 3 s after the map, large library / bare window, in "
                "turns: %s (target at most 3)\n",
                reporter.pairedRatio("pingGapInTurns").c_str());
    if (reporter.run("pingGapInTurns"))
        std::printf("key derivations per launch: %.0f (target 1)\n",
                    reporter.counter("pingGapInTurns", "derivations_per_launch"));
    session.reset();
    return 0;
}

// ---- The first minute after a launch -----------------------------------------------------------------
//
// How often the launched application's GUI thread is switched in during the first minute (voluntary
// and involuntary context switches of its main thread, from /proc): a launch that has finished its
// start-up sleeps until something happens, whatever the library holds. The large library against
// the empty one; VC_BENCH_QUIET_SECONDS sets another span.
namespace {

// The switches of the main thread of `pid` so far; -1 when they cannot be read.
double mainThreadSwitches(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/task/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    double switches = 0;
    int found = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:")) {
            switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
            ++found;
        }
    }
    return found == 2 ? switches : -1;
}

void switchesInFirstMinute(benchmark::State &state, const char *home)
{
    const int seconds = qEnvironmentVariableIsSet("VC_BENCH_QUIET_SECONDS")
                            ? qEnvironmentVariableIntValue("VC_BENCH_QUIET_SECONDS")
                            : 60;
    const bench::Home on = bench::keptHome(home);
    bench::warmUp(*session, bench::applicationProgram(), on);
    constexpr int startUpSeconds = 5;
    double total = 0;
    double later = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        bench::Launch launch(*session, bench::applicationProgram(), on);
        if (launch.waitForMap() < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        // The start-up's own work is over within a few seconds; what comes after it is what keeps
        // running.
        QThread::msleep(std::max<qint64>(0, qint64(startUpSeconds) * 1000 - clock.elapsed()));
        const double afterStartUp = mainThreadSwitches(launch.pid());
        QThread::msleep(std::max<qint64>(0, qint64(seconds) * 1000 - clock.elapsed()));
        const double switches = mainThreadSwitches(launch.pid());
        if (afterStartUp < 0 || switches < 0) {
            state.SkipWithError("the launched program's main thread could not be read");
            return;
        }
        state.SetIterationTime(double(clock.elapsed()) / 1000);
        total += switches;
        later += switches - afterStartUp;
    }
    const double perLaunch = total / double(state.iterations());
    const double laterPerLaunch = later / double(state.iterations());
    state.counters["gui_thread_switches"] = perLaunch;
    state.counters["gui_thread_switches_after_start_up"] = laterPerLaunch;
    std::printf(
        "%s library: the GUI thread switched %.0f times in the first %d s after the launch, %.0f of them "
        "after the first %d s\n",
        home, perLaunch, seconds, laterPerLaunch, startUpSeconds);
}

void emptyLibraryFirstMinute(benchmark::State &state)
{
    switchesInFirstMinute(state, "empty");
}
BENCHMARK(emptyLibraryFirstMinute)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void largeLibraryFirstMinute(benchmark::State &state)
{
    switchesInFirstMinute(state, "large");
}
BENCHMARK(largeLibraryFirstMinute)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
