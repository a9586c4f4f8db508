#include "Backends/linux/ToolGroupGuard.h"

#include "Backends/linux/ForkedChild.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace {

std::atomic<int> guardSocket{-1};

// The stop sequence's grace before SIGKILL.
constexpr int graceMilliseconds = 2000;
constexpr int pollMilliseconds = 50;

// What the guard holds: process groups and how often each was enrolled. A run's group is enrolled
// once; a process id used again after a release is enrolled afresh.
struct Entry {
    pid_t group;
    int count;
};
constexpr int capacity = 4096;
Entry table[capacity];

void adjust(pid_t group, int delta)
{
    int vacant = -1;
    for (int i = 0; i < capacity; ++i) {
        if (table[i].count > 0 && table[i].group == group) {
            table[i].count += delta;
            return;
        }
        if (vacant < 0 && table[i].count <= 0)
            vacant = i;
    }
    // A release of a group never enrolled (its enrolment was dropped) changes nothing.
    if (delta > 0 && vacant >= 0)
        table[vacant] = {group, delta};
}

bool groupLeft(pid_t group)
{
    return kill(-group, 0) == 0 || errno != ESRCH;
}

void waitMilliseconds(int milliseconds)
{
    timespec wait{0, long(milliseconds) * 1000000};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void endEnrolledGroups()
{
    for (const Entry &entry : table) {
        if (entry.count > 0)
            kill(-entry.group, SIGTERM);
    }
    for (int waited = 0; waited < graceMilliseconds; waited += pollMilliseconds) {
        bool anyLeft = false;
        for (Entry &entry : table) {
            if (entry.count > 0 && !groupLeft(entry.group))
                entry.count = 0;
            anyLeft = anyLeft || entry.count > 0;
        }
        if (!anyLeft)
            _exit(0);
        waitMilliseconds(pollMilliseconds);
    }
    for (const Entry &entry : table) {
        if (entry.count > 0)
            kill(-entry.group, SIGKILL);
    }
    _exit(0);
}

// Runs in the forked copy, which may have been forked from a process with other threads: only
// async-signal-safe calls from here on.
[[noreturn]] void guardMain(int socket, int closeLimit)
{
    // None of the application's descriptors (the library, the single-instance lock, a pipe the
    // caller waits on for end of output) may live on in the guard.
    const int nul = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nul >= 0) {
        for (int fd = 0; fd <= 2; ++fd) {
            if (fd != nul)
                dup2(nul, fd);
        }
    }
    closeDescriptorsExcept(socket, closeLimit);
    // Away from the terminal: Ctrl+C in the shell that started the application must not end it.
    setsid();
    prctl(PR_SET_NAME, "vc-tool-guard", 0, 0, 0);
    restoreDefaultSignals();

    for (;;) {
        std::int32_t record = 0;
        const ssize_t got = recv(socket, &record, sizeof record, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            endEnrolledGroups(); // the application's end closed: it is gone
        if (got == sizeof record && record != 0 && record != INT32_MIN)
            adjust(pid_t(record > 0 ? record : -record), record > 0 ? 1 : -1);
    }
}

void sendRecord(std::int32_t record) noexcept
{
    const int socket = guardSocket.load(std::memory_order_acquire);
    if (socket >= 0)
        ::send(socket, &record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

namespace ToolGroupGuard {

void start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        int ends[2];
        // Packets: a record sent from any thread or child arrives whole.
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
            return;
        rlimit files{};
        const int closeLimit =
            getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536 ? int(files.rlim_cur) : 65536;
        // No handler of the application may run in the copy before it has reset them all.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        const pid_t pid = fork();
        if (pid == 0)
            guardMain(ends[1], closeLimit);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            return;
        }
        guardSocket.store(ends[0], std::memory_order_release);
    });
}

int enrolmentSocket()
{
    return guardSocket.load(std::memory_order_acquire);
}

void enrol(int socket, pid_t group) noexcept
{
    const std::int32_t record = group;
    if (socket >= 0)
        ::send(socket, &record, sizeof record, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void release(pid_t group) noexcept
{
    if (group > 0)
        sendRecord(-std::int32_t(group));
}

} // namespace ToolGroupGuard
