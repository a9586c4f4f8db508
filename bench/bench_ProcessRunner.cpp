// Starting and collecting a tool through ProcessRunner::run against a bare posix_spawn + waitpid of
// the same tool, both from a process shaped like the running application: a few hundred megabytes
// of heap in use, threads that keep writing to it (as the GUI thread does while tools run) and idle
// ones. Once one at a time, once as a burst of 200 runs two at a time (a watched folder's burst).
// Reported as ratios from one run; then whether any thread or descriptor was left behind.
#include "Backends/ProcessRunner.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern char **environ;

namespace {

constexpr int runs = 1000;
constexpr int burstRuns = 200;
constexpr int burstWidth = 2;
constexpr int burstIterations = 10;

// What the application holds at run time (60-100 MB) and some more, so that a start that copies
// the address space shows.
constexpr size_t heapBytes = size_t(320) << 20;
constexpr size_t blockBytes = size_t(4) << 20;
constexpr int busyThreads = 2;
constexpr int idleThreads = 4;

char tool[] = "/bin/true";

// The heap and the threads, for the whole run.
class ApplicationShape {
public:
    ApplicationShape()
    {
        const long page = sysconf(_SC_PAGESIZE);
        m_page = page > 0 ? size_t(page) : 4096;
        for (size_t held = 0; held < heapBytes; held += blockBytes) {
            m_blocks.push_back(std::make_unique<char[]>(blockBytes));
            std::memset(m_blocks.back().get(), 1, blockBytes);
        }
        for (int i = 0; i < busyThreads; ++i)
            m_threads.emplace_back([this, i] { keepWriting(i); });
        for (int i = 0; i < idleThreads; ++i)
            m_threads.emplace_back([this] {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop.load(); });
            });
    }
    ~ApplicationShape()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Passes the busy threads made over their share of the heap so far.
    long long passes() const { return m_passes.load(); }

private:
    // One byte in every page of its share, then a millisecond's rest: an event loop that handles
    // something now and then, and pays a copy-on-write fault per page after every fork.
    void keepWriting(int index)
    {
        const size_t share = m_blocks.size() / busyThreads;
        char value = 0;
        while (!m_stop.load()) {
            ++value;
            for (size_t b = size_t(index) * share; b < size_t(index + 1) * share; ++b) {
                char *block = m_blocks[b].get();
                for (size_t offset = 0; offset < blockBytes; offset += m_page)
                    block[offset] = value;
            }
            ++m_passes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    size_t m_page = 4096;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_passes{0};
};

ApplicationShape *shape = nullptr;

bool bareRun()
{
    char *argv[] = {tool, nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, tool, nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool runnerRun()
{
    const auto result =
        ProcessRunner::run(QString::fromLatin1(tool), {}, std::nullopt, QString(), 10.0, CancellationToken());
    return result && result->exitCode == 0;
}

// The busy threads' passes per second while the benchmark ran: what the runs left to the app.
void countPasses(benchmark::State &state, long long before)
{
    state.counters["busyPasses"] =
        benchmark::Counter(double(shape->passes() - before), benchmark::Counter::kIsRate);
}

template <bool (*oneRun)()> void oneAtATime(benchmark::State &state)
{
    const long long before = shape->passes();
    for (auto _ : state) {
        if (!oneRun()) {
            state.SkipWithError("run failed");
            return;
        }
    }
    countPasses(state, before);
}

// burstRuns runs, burstWidth at a time, as the run queue starts them.
template <bool (*oneRun)()> void burst(benchmark::State &state)
{
    const long long before = shape->passes();
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> lanes;
        for (int lane = 0; lane < burstWidth; ++lane)
            lanes.emplace_back([&] {
                while (next.fetch_add(1) < burstRuns) {
                    if (!oneRun())
                        failed = true;
                }
            });
        for (std::thread &lane : lanes)
            lane.join();
        if (failed) {
            state.SkipWithError("run failed");
            return;
        }
    }
    countPasses(state, before);
}

void bareSpawn(benchmark::State &state)
{
    oneAtATime<bareRun>(state);
}
void processRunner(benchmark::State &state)
{
    oneAtATime<runnerRun>(state);
}
void bareBurst(benchmark::State &state)
{
    burst<bareRun>(state);
}
void processRunnerBurst(benchmark::State &state)
{
    burst<runnerRun>(state);
}

BENCHMARK(bareSpawn)->Iterations(runs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(processRunner)->Iterations(runs)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(bareBurst)->Iterations(burstIterations)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(processRunnerBurst)->Iterations(burstIterations)->UseRealTime()->Unit(benchmark::kMillisecond);

qsizetype entriesOf(const char *folder)
{
    return QDir(QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size();
}

// Threads of this process by whether they are spawner threads, which are added while starts
// overlap, up to a fixed number, and stay.
struct Threads {
    qsizetype spawners = 0;
    qsizetype others = 0;
};
Threads threads()
{
    Threads counted;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "vc-spawner")
            ++counted.spawners;
        else
            ++counted.others;
    }
    return counted;
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The warm-up creates the process-wide spawner and reaper threads and the tool group guard,
    // which stay; the guard is forked while the process is still small, as the application does.
    if (!runnerRun()) {
        std::fprintf(stderr, "cannot start %s; nothing to measure\n", tool);
        return 1;
    }
    ApplicationShape application;
    shape = &application;
    const qsizetype descriptorsBefore = entriesOf("/proc/self/fd");
    const Threads threadsBefore = threads();

    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const qsizetype descriptorsAfter = entriesOf("/proc/self/fd");
    const Threads threadsAfter = threads();
    std::printf("from a process with %zu MB of heap, %d writing and %d idle threads:\n", heapBytes >> 20,
                busyThreads, idleThreads);
    if (const double ratio = reporter.ratio("processRunner", "bareSpawn"); ratio > 0)
        std::printf("ProcessRunner::run / bare posix_spawn+waitpid: %.2f (target at most 1.30)\n", ratio);
    if (const double ratio = reporter.ratio("processRunnerBurst", "bareBurst"); ratio > 0)
        std::printf("%d runs %d at a time, ProcessRunner::run / bare posix_spawn+waitpid: %.2f\n", burstRuns,
                    burstWidth, ratio);
    std::printf("descriptors before/after: %lld/%lld, threads before/after: %lld/%lld, spawner threads "
                "before/after: %lld/%lld\n",
                static_cast<long long>(descriptorsBefore), static_cast<long long>(descriptorsAfter),
                static_cast<long long>(threadsBefore.others), static_cast<long long>(threadsAfter.others),
                static_cast<long long>(threadsBefore.spawners),
                static_cast<long long>(threadsAfter.spawners));
    return (descriptorsAfter == descriptorsBefore && threadsAfter.others == threadsBefore.others) ? 0 : 1;
}
