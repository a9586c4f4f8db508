#pragma once

#include <csignal>

#include <unistd.h>

// Helpers for a freshly forked or cloned child before it execs or serves: async-signal-safe.

// Closes every descriptor from 3 up except `keep` (below 3: none is kept), in a freshly forked or
// cloned child: async-signal-safe. close_range needs Linux 5.9; older kernels get the loop up to
// `closeLimit`.
inline void closeDescriptorsExcept(int keep, int closeLimit)
{
    if ((keep <= 3 || close_range(3, unsigned(keep - 1), 0) == 0) &&
        close_range(keep < 3 ? 3u : unsigned(keep + 1), ~0u, 0) == 0)
        return;
    for (int fd = 3; fd < closeLimit; ++fd) {
        if (fd != keep)
            close(fd);
    }
}

// Every signal back to its default action and nothing blocked: a child inherits ignored signals
// (the app ignores SIGPIPE; a shell that started it in the background ignores SIGINT) and the
// starting thread's mask, which would keep the stop sequence's INT and TERM from doing anything.
inline void restoreDefaultSignals()
{
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}
