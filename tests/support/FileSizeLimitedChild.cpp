/*
 * Runs work in a forked child and brings its text back through a pipe, so a file size limit set
 * there never touches the parent.
 */
#include "support/FileSizeLimitedChild.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

void limitFileSizes(rlim_t bytes)
{
    std::signal(SIGXFSZ, SIG_IGN);
    // The current limits are read first so that the hard limit is passed back unchanged; only the
    // soft one moves.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

namespace {

extern "C" void dieAtOnce(int)
{
    ::kill(::getpid(), SIGKILL);
}

} // namespace

void dieAtFileSize(rlim_t bytes)
{
    std::signal(SIGXFSZ, dieAtOnce);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

QString inChildProcess(const std::function<QString()> &work)
{
    int ends[2];
    if (::pipe(ends) != 0)
        return QStringLiteral("<no pipe>");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        const QByteArray text = work().toUtf8();
        // One write may take only part of the text, so the loop goes on from where it stopped.
        for (qsizetype written = 0; written < text.size();) {
            const ssize_t step = ::write(ends[1], text.constData() + written, size_t(text.size() - written));
            if (step <= 0)
                break;
            written += step;
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    // Read to the end before waiting: a child with more text than the pipe holds would otherwise
    // block in write while the parent waits for it.
    QByteArray text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    ::close(ends[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal has not exited normally, so any text it sent is dropped.
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<the child did not finish>");
    return QString::fromUtf8(text);
}
