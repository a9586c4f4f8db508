// Start-up of the built application, launched as a child on a private Xvfb display: time from exec
// to its window's first paint (seen through X11) on a library of 10,000 prompts and 100,000 runs and
// on an empty one, how long its GUI thread leaves a ping every 10 ms unanswered in the first 3 s
// after the map, and how many key derivations a launch runs. The floor, in the same run: the larger
// of a bare Qt widgets window launched the same way (to its first paint) and the library's opening
// in this process as a launch opens it (the key from the keyring, one derivation, the open), since a
// launch builds its window while the library opens. One key derivation alone (OpenSSL's, and the
// application's own) is shown beside it. The large library is prepared once and kept in the build
// tree. Ratios from one run. VC_BENCH_APP launches another build of the application instead.
#include "AppLaunch.h"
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

#include <openssl/evp.h>

namespace {

constexpr int launches = 5;

std::unique_ptr<bench::DesktopSession> session;

// Launches `program` on `on` once per iteration and times each launch by `measure` (-1: no window
// was mapped). The key derivations a launch ran by then are counted as `derivationsCounter`.
void timeLaunches(benchmark::State &state, const QString &program, const char *home,
                  const std::function<double(bench::Launch &)> &measure, const char *derivationsCounter)
{
    const bench::Home on = bench::keptHome(home);
    bench::warmUp(*session, program, on);
    const QString log = on.root + QStringLiteral("/derivations");
    double derivations = 0;
    for (auto _ : state) {
        QFile::remove(log);
        bench::Launch launch(*session, program, on, log);
        const double milliseconds = measure(launch);
        if (milliseconds < 0) {
            state.SkipWithError("no window was mapped (see launch.log in the home folder)");
            return;
        }
        state.SetIterationTime(milliseconds / 1000);
        derivations += double(QFileInfo(log).size());
    }
    state.counters[derivationsCounter] = derivations / double(state.iterations());
}

// To the first paint; the map's time beside it.
void firstPaintTime(benchmark::State &state, const QString &program, const char *home)
{
    double maps = 0;
    timeLaunches(
        state, program, home,
        [&maps](bench::Launch &launch) {
            const double painted = launch.waitForFirstPaint();
            maps += launch.waitForMap();
            return painted;
        },
        "derivations_before_paint");
    if (state.iterations() > 0)
        state.counters["map_ms"] = maps / double(state.iterations());
}

void pingGap(benchmark::State &state, const QString &program, const char *home)
{
    timeLaunches(
        state, program, home,
        [](bench::Launch &launch) { return launch.waitForMap() < 0 ? -1 : launch.longestPingGap(); },
        "derivations_per_launch");
}

void bareWindow(benchmark::State &state)
{
    firstPaintTime(state, bench::bareWindowProgram(), "bare");
}
BENCHMARK(bareWindow)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

void emptyLibrary(benchmark::State &state)
{
    firstPaintTime(state, bench::applicationProgram(), "empty");
}
BENCHMARK(emptyLibrary)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

void largeLibrary(benchmark::State &state)
{
    firstPaintTime(state, bench::applicationProgram(), "large");
}
BENCHMARK(largeLibrary)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

// The large library opened in this process as a launch opens it: its key read from the keyring,
// one derivation, the open and the schema check.
void largeLibraryOpening(benchmark::State &state)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(bench::keptHome("large").data()));
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        SharedOpening opening = LibraryOpening::openShared();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!opening.database || opening.issue) {
            state.SkipWithError("the large library did not open");
            return;
        }
        state.SetIterationTime(took.count());
    }
}
BENCHMARK(largeLibraryOpening)->UseManualTime()->Iterations(launches)->Unit(benchmark::kMillisecond);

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

void bareWindowPingGap(benchmark::State &state)
{
    pingGap(state, bench::bareWindowProgram(), "bare");
}
BENCHMARK(bareWindowPingGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void largeLibraryPingGap(benchmark::State &state)
{
    pingGap(state, bench::applicationProgram(), "large");
}
BENCHMARK(largeLibraryPingGap)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
    const double bare = reporter.realTime("bareWindow");
    const double opening = reporter.realTime("largeLibraryOpening");
    const double large = reporter.realTime("largeLibrary");
    std::printf("exec to first paint, %d prompts and %d runs / max(bare window, library opening): %.2f "
                "(target at most 1.3)\n",
                bench::largeLibraryPrompts, bench::largeLibraryRuns, ratio(large, std::max(bare, opening)));
    std::printf("exec to first paint, large library / empty library: %.2f (target at most 1.1)\n",
                ratio(large, reporter.realTime("emptyLibrary")));
    std::printf("exec to first paint, large library / bare window: %.2f\n", ratio(large, bare));
    std::printf("library opening / one derivation (OpenSSL's, the application's): %.2f, %.2f\n",
                ratio(opening, reporter.realTime("keyDerivation")),
                ratio(opening, reporter.realTime("applicationKeyDerivation")));
    std::printf("longest unanswered ping in the first 3 s after the map, large library / bare window: %.2f "
                "(target at most 3)\n",
                reporter.ratio("largeLibraryPingGap", "bareWindowPingGap"));
    if (const auto *run = reporter.run("largeLibraryPingGap"))
        std::printf("key derivations per launch: %.0f (target 1)\n",
                    double(run->counters.at("derivations_per_launch")));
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
