#include "Backends/linux/ChildSpawner.h"

#include "Backends/linux/ForkedChild.h"
#include "Backends/linux/ToolGroupGuard.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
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
#include <system_error>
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

// Everything the child needs, prepared before it starts. The child shares our memory (nothing of
// the application's address space is copied) and runs while its spawner thread waits for it, on
// that thread's behalf: it may only make async-signal-safe calls, allocates nothing and writes
// nothing of ours but `failure`.
struct ChildPlan {
    const char *executable = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *workingFolder = nullptr; // null: the parent's
    int input = -1;
    int output = -1;
    int error = -1;
    int guard = -1; // the tool group guard's enrolment socket
    pid_t parent = -1;
    int closeLimit = 0;
    int failure = 0; // written by the child: the errno of the step that failed
};

[[noreturn]] void failStep(ChildPlan &plan, int error)
{
    plan.failure = error;
    _exit(127);
}

[[noreturn]] void execChild(ChildPlan &plan)
{
    // A tool dies with the application, however the application ends. The signal comes when the
    // thread that started it ends, which is why only spawner threads, which never end, start tools.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0)
        failStep(plan, errno);
    // The application may have died between the start and the prctl: then nothing sends the signal.
    if (getppid() != plan.parent)
        _exit(127);
    // A session of its own: the stop sequence signals the whole group, and an interactive shell
    // cannot take the terminal's foreground from whoever started the app.
    if (setsid() < 0)
        failStep(plan, errno);
    // Enrolled before it can start anything, so that nothing of its group outlives the app.
    ToolGroupGuard::enrol(plan.guard, getpid());
    if (dup2(plan.input, STDIN_FILENO) < 0 || dup2(plan.output, STDOUT_FILENO) < 0 ||
        dup2(plan.error, STDERR_FILENO) < 0)
        failStep(plan, errno);
    if (plan.workingFolder && chdir(plan.workingFolder) != 0)
        failStep(plan, errno);
    // Nothing of ours (database, sockets, the single-instance lock) may live on in a tool. The
    // child has its own copy of the descriptor table, taken when it started, so a descriptor another
    // thread opens meanwhile without O_CLOEXEC is closed here too.
    closeDescriptorsExcept(-1, plan.closeLimit);
    // Its own copy of the dispositions too: this resets none of the application's.
    restoreDefaultSignals();
    execve(plan.executable, plan.argv, plan.envp);
    failStep(plan, errno);
}

int childMain(void *plan)
{
    execChild(*static_cast<ChildPlan *>(plan));
}

// The stack the child runs on until it execs, with an inaccessible page below it.
class ChildStack {
public:
    // Null when the memory cannot be had.
    void *top()
    {
        if (!m_base) {
            void *base = mmap(nullptr, guardBytes + stackBytes, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
            if (base == MAP_FAILED)
                return nullptr;
            if (mprotect(base, guardBytes, PROT_NONE) != 0) {
                munmap(base, guardBytes + stackBytes);
                return nullptr;
            }
            m_base = static_cast<char *>(base);
        }
        return m_base + guardBytes + stackBytes; // stacks grow down
    }

private:
    // The child's steps need a few kilobytes; a sanitizer's frames some more.
    static constexpr size_t stackBytes = 256 * 1024;
    static constexpr size_t guardBytes = 64 * 1024;
    char *m_base = nullptr;
};

// The long-lived threads that start every tool: a parent-death signal is tied to the thread that
// started the child, and a worker thread of the pool may end while its tool runs, so a spawner
// thread never ends. Each waits while its child gets to exec, which on a busy machine takes a few
// milliseconds of scheduling; a thread is added when a start would wait for the others, up to as
// many as runs may go on at once. The first starts the tool group guard. They keep every signal
// blocked so that no handler of the application can run in a child that shares our memory before
// it has reset them.
class Spawner {
public:
    static Spawner &instance()
    {
        // Deliberately leaked, with its threads: they must outlive every tool.
        static Spawner *spawner = new Spawner;
        return *spawner;
    }

    // The child's process id, or the errno of the step that failed (the child is reaped then).
    Expected<pid_t, int> spawn(ChildPlan plan)
    {
        Task task([&plan](ChildStack &stack) { return startChild(plan, stack); });
        auto result = task.get_future();
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
            if (m_idle < m_tasks.size() && m_threads < maximumThreads) {
                try {
                    std::thread([this] { loop(); }).detach();
                    ++m_threads;
                } catch (const std::system_error &) {
                    // The threads there are will serve it; without any, nothing would.
                    if (m_threads == 0) {
                        m_tasks.pop_back();
                        return unexpected(EAGAIN);
                    }
                }
            }
        }
        m_wake.notify_one();
        return result.get();
    }

private:
    using Task = std::packaged_task<Expected<pid_t, int>(ChildStack &)>;

    // The most runs the settings allow at once.
    static constexpr size_t maximumThreads = 8;

    void loop()
    {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, nullptr);
        // Told apart from the threads a run leaves behind by mistake.
        pthread_setname_np(pthread_self(), "vc-spawner");
        ToolGroupGuard::start();
        ChildStack stack; // one child at a time: this thread waits for each
        for (;;) {
            Task task;
            {
                std::unique_lock lock(m_mutex);
                ++m_idle;
                m_wake.wait(lock, [this] { return !m_tasks.empty(); });
                --m_idle;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task(stack);
        }
    }

    // A child that shares our memory, and this thread waits until it has exec'd or ended (as
    // posix_spawn does): the cost of a start does not grow with the application's memory, and
    // none of it is made copy-on-write for the threads that go on using it.
    static Expected<pid_t, int> startChild(ChildPlan &plan, ChildStack &childStack)
    {
        void *stack = childStack.top();
        if (!stack)
            return unexpected(ENOMEM);
        plan.guard = ToolGroupGuard::enrolmentSocket();
        plan.parent = getpid();
        rlimit files{};
        plan.closeLimit =
            getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
        plan.failure = 0;

        const pid_t pid = clone(childMain, stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
        if (pid < 0)
            return unexpected(errno);
        if (plan.failure == 0)
            return pid; // it has exec'd
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        ToolGroupGuard::release(pid);
        return unexpected(plan.failure);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    size_t m_threads = 0;
    size_t m_idle = 0;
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
