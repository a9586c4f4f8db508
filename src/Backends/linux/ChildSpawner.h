#pragma once

#include "Utilities/Expected.h"
#include "Utilities/linux/UniqueFd.h"

#include <QByteArray>
#include <QList>

#include <sys/types.h>

// One child started by a spawner thread, as the process runner needs it: a new session (so its
// whole process group can be signalled), SIGKILL as its parent-death signal and its group enrolled
// with the tool group guard (so nothing of it outlives the application), default signal
// dispositions and an empty signal mask (whatever the application ignores or blocks), standard
// input a pipe whose write end is closed unless the caller writes the input, standard output and
// error pipes, and no other descriptor of ours. Never touches the parent's environment or working
// folder.
struct SpawnRequest {
    QByteArray executable;
    QList<QByteArray> arguments;   // argv, argv[0] included
    QList<QByteArray> environment; // "NAME=value" entries, the complete environment
    QByteArray workingFolder;      // empty: the parent's
    bool keepInputOpen = false;    // the caller writes standard input, then closes it
};

struct SpawnedChild {
    pid_t pid = -1; // also its process group and session id
    UniqueFd pidfd;
    UniqueFd stdoutFd; // read ends, non-blocking
    UniqueFd stderrFd;
    UniqueFd stdinFd; // write end, non-blocking; only with keepInputOpen
};

// The errno of the failed step, the exec error included. When the child started but cannot be
// watched, it is killed and reaped before the error returns.
Expected<SpawnedChild, int> spawnChild(const SpawnRequest &request);
