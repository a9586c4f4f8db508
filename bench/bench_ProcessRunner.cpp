// Starting and collecting a tool through ProcessRunner::run against the least a start can cost: a
// child sharing our memory on a stack made once (clone with CLONE_VM | CLONE_VFORK, as posix_spawn
// starts one, but without mapping and unmapping a stack for every child, which the runner does not
// do either), which execs the tool at once, and its waitpid, both from a process shaped like the running
// application: a few hundred megabytes of heap in use, threads that keep writing to it (as the GUI thread
// does while tools run) and idle ones. Once one at a time, once as a burst of 200 runs two at a time (a
// watched folder's burst). Either pair measured in turns (a bare run, then ours, then the next pair) and
// reported as the median of the pairs' ratios with its quartiles; then whether any thread or descriptor was
// left behind.
#include "Backends/ProcessRunner.h"
#include "PairedSamples.h"
#include "RecordingReporter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

int execTool(void *)
{
    char *argv[] = {tool, nullptr};
    execve(tool, argv, environ);
    _exit(127);
}

bool bareRun()
{
    constexpr size_t stackBytes = 64 * 1024;
    // One per thread, as the runner keeps one per spawner thread.
    thread_local const std::unique_ptr<char[]> stack(new char[stackBytes]);
    const pid_t pid = clone(execTool, stack.get() + stackBytes, CLONE_VM | CLONE_VFORK | SIGCHLD, nullptr);
    if (pid < 0)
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

// burstRuns runs, burstWidth at a time, as the run queue starts them.
template <bool (*oneRun)()> bool burst()
{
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
    return !failed;
}

// One sample of the bare side and one of ours per iteration, in turns. Besides the pairs' ratio,
// the busy threads' passes per second while either side ran: what the runs left to the app.
void inTurns(benchmark::State &state, bool (*bare)(), bool (*ours)())
{
    using Clock = std::chrono::steady_clock;
    bench::PairedSamples pairs;
    double seconds[2] = {0, 0}; // bare, ours
    long long passes[2] = {0, 0};
    for (auto _ : state) {
        double took[2] = {0, 0};
        const bool oursFirst = bench::PairedSamples::oursFirst(pairs.size());
        for (const bool isOurs : {oursFirst, !oursFirst}) {
            const long long before = shape->passes();
            const Clock::time_point start = Clock::now();
            const bool ran = (isOurs ? ours : bare)();
            took[isOurs] = std::chrono::duration<double>(Clock::now() - start).count();
            passes[isOurs] += shape->passes() - before;
            if (!ran) {
                state.SkipWithError("run failed");
                return;
            }
        }
        pairs.add(took[1] * 1e3, took[0] * 1e3);
        seconds[0] += took[0];
        seconds[1] += took[1];
        state.SetIterationTime(took[0] + took[1]);
    }
    pairs.report(state);
    state.counters["busyPasses"] = seconds[1] > 0 ? double(passes[1]) / seconds[1] : 0.0;
    state.counters["bareBusyPasses"] = seconds[0] > 0 ? double(passes[0]) / seconds[0] : 0.0;
}

void oneAtATime(benchmark::State &state)
{
    inTurns(state, bareRun, runnerRun);
}
void inABurst(benchmark::State &state)
{
    inTurns(state, burst<bareRun>, burst<runnerRun>);
}

BENCHMARK(oneAtATime)->Iterations(runs)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(inABurst)->Iterations(burstIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    if (reporter.run("oneAtATime"))
        std::printf(
            "one at a time, ProcessRunner::run / bare clone+exec+waitpid, in turns: %s (target at most "
            "1.3); medians %.3f ms against %.3f; busy threads' passes per second %.0f against %.0f\n",
            reporter.pairedRatio("oneAtATime").c_str(), reporter.counter("oneAtATime", "ours"),
            reporter.counter("oneAtATime", "bare"), reporter.counter("oneAtATime", "busyPasses"),
            reporter.counter("oneAtATime", "bareBusyPasses"));
    if (reporter.run("inABurst"))
        std::printf(
            "%d runs %d at a time, ProcessRunner::run / bare clone+exec+waitpid, in turns: %s (target "
            "at most 1.5); medians %.0f ms against %.0f; busy threads' passes per second %.0f against "
            "%.0f\n",
            burstRuns, burstWidth, reporter.pairedRatio("inABurst").c_str(),
            reporter.counter("inABurst", "ours"), reporter.counter("inABurst", "bare"),
            reporter.counter("inABurst", "busyPasses"), reporter.counter("inABurst", "bareBusyPasses"));
    std::printf("descriptors before/after: %lld/%lld, threads before/after: %lld/%lld, spawner threads "
                "before/after: %lld/%lld\n",
                static_cast<long long>(descriptorsBefore), static_cast<long long>(descriptorsAfter),
                static_cast<long long>(threadsBefore.others), static_cast<long long>(threadsAfter.others),
                static_cast<long long>(threadsBefore.spawners),
                static_cast<long long>(threadsAfter.spawners));
    return (descriptorsAfter == descriptorsBefore && threadsAfter.others == threadsBefore.others) ? 0 : 1;
}
