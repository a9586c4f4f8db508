#include "Backends/linux/ChildSpawner.h"

#include "Backends/linux/ForkedChild.h"
#include "Backends/linux/ToolGroupGuard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// Keeps a descriptor away from 0, 1 and 2, so that one dup2 onto the child's standard streams can
// never overwrite another pipe end when the application runs with a standard stream closed.
int aboveStandardStreams(int fd)
{
    if (fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

Expected<Pipe, int> makePipe()
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return unexpected(errno);
    Pipe pipe{UniqueFd(aboveStandardStreams(ends[0])), UniqueFd(aboveStandardStreams(ends[1]))};
    if (!pipe.read.isValid() || !pipe.write.isValid())
        return unexpected(EMFILE);
    return pipe;
}

std::vector<char *> cStrings(const QList<QByteArray> &list)
{
    std::vector<char *> result;
    result.reserve(size_t(list.size()) + 1);
    for (const QByteArray &item : list)
        result.push_back(const_cast<char *>(item.constData()));
    result.push_back(nullptr);
    return result;
}

// Everything the forked child needs, prepared before the fork: the child of a process with other
// threads may only make async-signal-safe calls, so it allocates nothing.
struct ChildPlan {
    const char *executable = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *workingFolder = nullptr; // null: the parent's
    int input = -1;
    int output = -1;
    int error = -1;
    int report = -1; // where the child writes the errno of a failed step
    int guard = -1;  // the tool group guard's enrolment socket
    pid_t parent = -1;
    int closeLimit = 0;
};

[[noreturn]] void failStep(int report, int error)
{
    [[maybe_unused]] const ssize_t written = write(report, &error, sizeof error);
    _exit(127);
}

[[noreturn]] void execChild(const ChildPlan &plan)
{
    // A tool dies with the application, however the application ends. The signal comes when the
    // thread that forked ends, which is why only the spawner thread forks.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        failStep(plan.report, errno);
    // The application may have died between the fork and the prctl: then nothing sends the signal.
    if (getppid() != plan.parent)
        _exit(127);
    // A session of its own: the stop sequence signals the whole group, and an interactive shell
    // cannot take the terminal's foreground from whoever started the app.
    if (setsid() < 0)
        failStep(plan.report, errno);
    // Enrolled before it can start anything, so that nothing of its group outlives the app.
    ToolGroupGuard::enrol(plan.guard, getpid());
    if (dup2(plan.input, STDIN_FILENO) < 0 || dup2(plan.output, STDOUT_FILENO) < 0 ||
        dup2(plan.error, STDERR_FILENO) < 0)
        failStep(plan.report, errno);
    if (plan.workingFolder && chdir(plan.workingFolder) != 0)
        failStep(plan.report, errno);
    // Nothing of ours (database, sockets, the single-instance lock) may live on in a tool. The
    // report pipe closes on exec.
    closeDescriptorsExcept(plan.report, plan.closeLimit);
    restoreDefaultSignals();
    execve(plan.executable, plan.argv, plan.envp);
    failStep(plan.report, errno);
}

// The one long-lived thread that forks every tool: a parent-death signal is tied to the thread
// that forked, and a worker thread of the pool may end while its tool runs. It also starts the
// tool group guard, and keeps every signal blocked so that no handler of the application runs in
// a freshly forked child.
class Spawner {
public:
    static Spawner &instance()
    {
        // Deliberately leaked, with its thread: the thread must outlive every tool.
        static Spawner *spawner = new Spawner;
        return *spawner;
    }

    // The child's process id, or the errno of the step that failed (the child is reaped then).
    Expected<pid_t, int> spawn(ChildPlan plan)
    {
        std::packaged_task<Expected<pid_t, int>()> task([&plan] { return forkAndExec(plan); });
        auto result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
        return result.get();
    }

private:
    Spawner()
    {
        std::thread([this] { loop(); }).detach();
    }

    void loop()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        ToolGroupGuard::start();
        for (;;) {
            std::packaged_task<Expected<pid_t, int>()> task;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    static Expected<pid_t, int> forkAndExec(ChildPlan &plan)
    {
        auto report = makePipe();
        if (!report)
            return unexpected(report.error());
        UniqueFd reportRead = std::move(report->read);
        UniqueFd reportWrite = std::move(report->write);
        plan.report = reportWrite.get();
        plan.guard = ToolGroupGuard::enrolmentSocket();
        plan.parent = getpid();
        rlimit files{};
        plan.closeLimit =
            getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;

        const pid_t pid = fork();
        if (pid < 0)
            return unexpected(errno);
        if (pid == 0)
            execChild(plan);
        reportWrite.reset();
        int error = 0;
        ssize_t got;
        do
            got = read(reportRead.get(), &error, sizeof error);
        while (got < 0 && errno == EINTR);
        if (got == 0)
            return pid; // exec closed the report pipe
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ToolGroupGuard::release(pid);
        return unexpected(got == sizeof error ? error : ECHILD);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<Expected<pid_t, int>()>> m_tasks;
};

} // namespace

Expected<SpawnedChild, int> spawnChild(const SpawnRequest &request)
{
    auto in = makePipe();
    if (!in)
        return unexpected(in.error());
    auto out = makePipe();
    if (!out)
        return unexpected(out.error());
    auto err = makePipe();
    if (!err)
        return unexpected(err.error());

    std::vector<char *> argv = cStrings(request.arguments);
    std::vector<char *> envp = cStrings(request.environment);
    ChildPlan plan;
    plan.executable = request.executable.constData();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.workingFolder = request.workingFolder.isEmpty() ? nullptr : request.workingFolder.constData();
    plan.input = in->read.get();
    plan.output = out->write.get();
    plan.error = err->write.get();
    const Expected<pid_t, int> spawned = Spawner::instance().spawn(plan);
    if (!spawned)
        return unexpected(spawned.error());
    const pid_t pid = *spawned;
    // The child holds its own copies; with ours closed, the child's input is at its end at once
    // (unless the caller writes it) and the output pipes end when the child's side is closed.
    in->read.reset();
    if (!request.keepInputOpen)
        in->write.reset();
    out->write.reset();
    err->write.reset();

    // Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
    UniqueFd pidfd(int(syscall(SYS_pidfd_open, pid, 0)));
    if (!pidfd.isValid()) {
        const int error = errno;
        kill(-pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ToolGroupGuard::release(pid);
        return unexpected(error);
    }
    for (const UniqueFd *fd : {&in->write, &out->read, &err->read}) {
        if (fd->isValid())
            fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);
    }

    SpawnedChild child;
    child.pid = pid;
    child.pidfd = std::move(pidfd);
    child.stdoutFd = std::move(out->read);
    child.stderrFd = std::move(err->read);
    child.stdinFd = std::move(in->write);
    return child;
}
