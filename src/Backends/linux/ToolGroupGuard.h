#pragma once

#include <sys/types.h>

// A small process of ours that outlives the application by a moment: the process groups of the
// tools we started are enrolled with it, and when the application is gone (its end of a socket
// closes, however it died) it sends each group still enrolled SIGTERM, then SIGKILL after the stop
// sequence's grace. The tools themselves die with the application through their parent-death
// signal; what they started in their groups would live on without the guard.
namespace ToolGroupGuard {

// Forks the guard once; later calls do nothing. The guard is a copy of the process at that moment,
// so the application starts it early, while it is small; otherwise the first tool start does.
void start();

// The socket a new child enrols its own process group on, before exec; -1 without a guard.
int enrolmentSocket();

// Async-signal-safe: called in the new child before it execs. Never blocks and never raises SIGPIPE.
void enrol(int socket, pid_t group) noexcept;

// The group has ended (or was killed): the guard forgets it, so that a process id used again
// later is never signalled. Every enrolment is released once.
void release(pid_t group) noexcept;

} // namespace ToolGroupGuard
