// Starting and collecting /bin/true through ProcessRunner::run against a bare posix_spawn + waitpid,
// reported as a ratio from one run; then whether any thread or descriptor was left behind.
#include "Backends/ProcessRunner.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

extern char **environ;

namespace {

constexpr int runs = 1000;

void bareSpawn(benchmark::State &state)
{
    char program[] = "/bin/true";
    char *argv[] = {program, nullptr};
    for (auto _ : state) {
        pid_t pid = -1;
        if (posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            return;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
}

void processRunner(benchmark::State &state)
{
    const CancellationToken token;
    for (auto _ : state) {
        const auto result =
            ProcessRunner::run(QStringLiteral("/bin/true"), {}, std::nullopt, QString(), 10.0, token);
        if (!result || result->exitCode != 0) {
            state.SkipWithError("run failed");
            return;
        }
    }
}

BENCHMARK(bareSpawn)->Iterations(runs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(processRunner)->Iterations(runs)->UseRealTime()->Unit(benchmark::kMicrosecond);

qsizetype entriesOf(const char *folder)
{
    return QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The warm-up creates the one process-wide reaper thread, which stays.
    if (!ProcessRunner::run(QStringLiteral("/bin/true"), {}, std::nullopt, QString(), 10.0, {})) {
        std::fprintf(stderr, "cannot start /bin/true; nothing to measure\n");
        return 1;
    }
    const qsizetype descriptorsBefore = entriesOf("/proc/self/fd");
    const qsizetype threadsBefore = entriesOf("/proc/self/task");

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const qsizetype descriptorsAfter = entriesOf("/proc/self/fd");
    const qsizetype threadsAfter = entriesOf("/proc/self/task");
    const double bare = reporter.realTime("bareSpawn");
    const double runner = reporter.realTime("processRunner");
    if (bare > 0 && runner > 0)
        std::printf("ProcessRunner::run / bare posix_spawn+waitpid: %.2f (target at most 1.30)\n",
                    runner / bare);
    std::printf("descriptors before/after: %lld/%lld, threads before/after: %lld/%lld\n",
                static_cast<long long>(descriptorsBefore), static_cast<long long>(descriptorsAfter),
                static_cast<long long>(threadsBefore), static_cast<long long>(threadsAfter));
    return (descriptorsAfter == descriptorsBefore && threadsAfter == threadsBefore) ? 0 : 1;
}
