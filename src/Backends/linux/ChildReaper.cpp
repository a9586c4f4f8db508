#include "Backends/linux/ChildReaper.h"

#include "Backends/linux/ToolGroupGuard.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace {

constexpr auto termDelay = std::chrono::milliseconds(250);
constexpr auto killDelay = std::chrono::milliseconds(2000);

} // namespace

ChildReaper &ChildReaper::instance()
{
    // Deliberately leaked: its thread runs until the process ends, and static destruction must
    // not pull the state from under it.
    static ChildReaper *reaper = new ChildReaper;
    return *reaper;
}

ChildReaper::ChildReaper() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    std::thread([this] { loop(); }).detach();
    std::atexit([] { ChildReaper::instance().killRemainingGroups(); });
}

void ChildReaper::scheduleStopSteps(pid_t group, Clock::time_point start)
{
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back({group, start, 0, {}});
    }
    wake();
}

bool ChildReaper::scheduleLeftoverKill(pid_t group, Clock::time_point start)
{
    if (kill(-group, 0) != 0 && errno == ESRCH) {
        groupEnded(group);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_steps.push_back({group, start, 1, {}});
    }
    wake();
    return true;
}

void ChildReaper::groupEnded(pid_t group)
{
    ToolGroupGuard::release(group);
}

void ChildReaper::drainUntilStopped(pid_t group, std::vector<int> pipeFds)
{
    {
        std::lock_guard lock(m_mutex);
        // The latest sequence of the group: a process id can come back after an older one ended.
        for (auto it = m_steps.rbegin(); it != m_steps.rend(); ++it) {
            if (it->group == group) {
                it->drained.insert(it->drained.end(), pipeFds.begin(), pipeFds.end());
                pipeFds.clear();
                break;
            }
        }
    }
    for (int fd : pipeFds)
        close(fd);
    wake();
}

void ChildReaper::adopt(pid_t pid, int pidfd)
{
    {
        std::lock_guard lock(m_mutex);
        m_orphans.push_back({pid, pidfd});
    }
    wake();
}

void ChildReaper::addLiveGroup(pid_t group)
{
    std::lock_guard lock(m_mutex);
    m_liveGroups.insert(group);
}

void ChildReaper::removeLiveGroup(pid_t group)
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_liveGroups.find(group); it != m_liveGroups.end())
        m_liveGroups.erase(it);
}

void ChildReaper::killRemainingGroups()
{
    std::lock_guard lock(m_mutex);
    for (pid_t group : m_liveGroups)
        kill(-group, SIGKILL);
    for (const Orphan &orphan : m_orphans)
        kill(-orphan.pid, SIGKILL);
    for (const StopSteps &steps : m_steps)
        kill(-steps.group, SIGKILL);
}

void ChildReaper::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_wakeFd, &one, sizeof one);
}

int ChildReaper::runDueSteps(Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto next = Clock::time_point::max();
    for (auto it = m_steps.begin(); it != m_steps.end();) {
        const auto due = it->start + (it->nextStep == 0 ? termDelay : killDelay);
        if (due > now) {
            next = std::min(next, due);
            ++it;
            continue;
        }
        const int signal = it->nextStep == 0 ? SIGTERM : SIGKILL;
        // Only a group with no process left ends the sequence early; an ended leader does not.
        // After SIGKILL nothing of the group can print any more, so its pipes may close.
        if ((kill(-it->group, signal) != 0 && errno == ESRCH) || ++it->nextStep > 1) {
            for (int fd : it->drained)
                close(fd);
            ToolGroupGuard::release(it->group);
            it = m_steps.erase(it);
            continue;
        }
        next = std::min(next, it->start + killDelay);
        ++it;
    }
    if (next == Clock::time_point::max())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - now).count();
    return int(std::min<long long>(wait, INT_MAX));
}

void ChildReaper::reapEnded(const std::vector<int> &readyPidfds)
{
    for (int pidfd : readyPidfds) {
        siginfo_t info{};
        int status;
        do
            status = waitid(P_PIDFD, id_t(pidfd), &info, WEXITED | WNOHANG);
        while (status != 0 && errno == EINTR);
        // Not ended yet (si_pid 0) keeps the orphan; reaped or no longer ours (ECHILD) drops it.
        if (status == 0 && info.si_pid == 0)
            continue;
        std::lock_guard lock(m_mutex);
        for (auto it = m_orphans.begin(); it != m_orphans.end(); ++it) {
            if (it->pidfd == pidfd) {
                m_orphans.erase(it);
                break;
            }
        }
        close(pidfd);
    }
}

void ChildReaper::discardOutput(const std::vector<int> &readyPipeFds)
{
    // Only this thread closes drained descriptors, so the ones polled are still open here.
    static char sink[65536];
    for (int fd : readyPipeFds) {
        bool ended = false;
        // A bounded number of reads per turn, so that one flooding child cannot hold up the
        // stop steps of the others.
        for (int i = 0; i < 16; ++i) {
            const ssize_t got = read(fd, sink, sizeof sink);
            if (got > 0)
                continue;
            ended = got == 0 || (errno != EAGAIN && errno != EINTR);
            break;
        }
        if (!ended)
            continue;
        {
            std::lock_guard lock(m_mutex);
            for (StopSteps &steps : m_steps)
                std::erase(steps.drained, fd);
        }
        close(fd);
    }
}

void ChildReaper::loop()
{
    std::vector<pollfd> fds;
    for (;;) {
        const int timeout = runDueSteps(Clock::now());
        fds.assign(1, pollfd{m_wakeFd, POLLIN, 0});
        size_t pipesFrom = 0;
        {
            std::lock_guard lock(m_mutex);
            for (const Orphan &orphan : m_orphans)
                fds.push_back({orphan.pidfd, POLLIN, 0});
            pipesFrom = fds.size();
            for (const StopSteps &steps : m_steps) {
                for (int fd : steps.drained)
                    fds.push_back({fd, POLLIN, 0});
            }
        }
        // Without a wake descriptor new work is only noticed by looking again every 50 ms.
        const int wait = m_wakeFd >= 0 ? timeout : (timeout < 0 ? 50 : std::min(timeout, 50));
        if (poll(fds.data(), nfds_t(fds.size()), wait) < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t got = read(m_wakeFd, &count, sizeof count);
        }
        std::vector<int> ready;
        std::vector<int> readablePipes;
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents)
                (i < pipesFrom ? ready : readablePipes).push_back(fds[i].fd);
        }
        discardOutput(readablePipes);
        reapEnded(ready);
    }
}
