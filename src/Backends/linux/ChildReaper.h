#pragma once

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <set>
#include <vector>

// The one process-wide thread that outlives runs: it carries out the delayed TERM and KILL steps of
// stop sequences, reads and discards what stopped children still print, reaps children whose run
// already returned (timed out), and at process exit kills the process groups still alive. It never
// reaps a child it was not handed: no SIGCHLD handler, no waitpid(-1).
class ChildReaper {
public:
    using Clock = std::chrono::steady_clock;

    // Created with its thread on first use, and never destroyed.
    static ChildReaper &instance();

    // Sends SIGTERM at `start` + 0.25 s and SIGKILL at `start` + 2.0 s to the group; a step that
    // finds the group gone (ESRCH) ends the sequence.
    void scheduleStopSteps(pid_t group, Clock::time_point start);
    // For the group of a tool that has just been reaped: what it left behind gets SIGKILL at
    // `start` + 2.0 s, unless nothing is left of it now. The caller sent SIGTERM before reaping.
    // True when a sequence was scheduled.
    bool scheduleLeftoverKill(pid_t group, Clock::time_point start);
    // A group that needs no stop sequence (nothing is left of it) is done with.
    void groupEnded(pid_t group);
    // Takes over the read ends of a stopped child's pipes and discards what arrives on them until
    // the group's stop sequence ends (the group is gone or SIGKILL was sent). Closing them earlier
    // would kill a child that prints in its signal handlers with SIGPIPE. Without a stop sequence
    // for the group they are closed at once.
    void drainUntilStopped(pid_t group, std::vector<int> pipeFds);
    // Takes over `pidfd` and reaps the child `pid` when it ends.
    void adopt(pid_t pid, int pidfd);
    // Groups whose leader a run is still waiting for; killed at process exit.
    void addLiveGroup(pid_t group);
    void removeLiveGroup(pid_t group);

    // SIGKILL to every group still known. Runs at process exit.
    void killRemainingGroups();

private:
    struct StopSteps {
        pid_t group;
        Clock::time_point start;
        int nextStep;             // 0: SIGTERM due, 1: SIGKILL due
        std::vector<int> drained; // pipe read ends, closed when the sequence ends
    };
    struct Orphan {
        pid_t pid;
        int pidfd;
    };

    ChildReaper();
    void loop();
    void wake();
    int runDueSteps(Clock::time_point now); // returns the poll time-out until the next step
    void reapEnded(const std::vector<int> &readyPidfds);
    void discardOutput(const std::vector<int> &readyPipeFds);

    std::mutex m_mutex;
    std::vector<StopSteps> m_steps;
    std::vector<Orphan> m_orphans;
    std::multiset<pid_t> m_liveGroups;
    int m_wakeFd = -1;
};
