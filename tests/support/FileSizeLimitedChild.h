#pragma once

#include <QString>

#include <sys/resource.h>

#include <functional>

// A disk that fills up, for one child process alone: `work` runs in a forked child and may call
// limitFileSizes() once it has set up what it needs.
// Returns the text `work` returned, or "<the child did not finish>". Keep `work` to plain file and
// database calls of its own; it runs its destructors before the child ends.
QString inChildProcess(const std::function<QString()> &work);

// In the child: writes to regular files fail once a file would pass `bytes` (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that write() fails with EFBIG instead of killing the process).
void limitFileSizes(rlim_t bytes);
// In the child: the process is killed with SIGKILL, as by kill -9, the moment a write would take a
// regular file past `bytes`: a death at a chosen point of a long write.
void dieAtFileSize(rlim_t bytes);
