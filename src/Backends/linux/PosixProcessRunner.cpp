#include "Backends/HostSystem.h"
#include "Backends/ProcessRunner.h"
#include "Backends/UTF8Text.h"
#include "Backends/linux/ChildReaper.h"
#include "Backends/linux/ChildSpawner.h"
#include "Backends/linux/SpawnErrorText.h"
#include "Backends/linux/ToolGroupGuard.h"

#include <QFile>
#include <QSet>

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = ChildReaper::Clock;

// A time-out this long never passes; it also keeps the deadline arithmetic far from overflow.
constexpr double unlimitedSeconds = 100.0 * 365 * 24 * 3600;

void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = SIG_IGN;
        sigemptyset(&action.sa_mask);
        sigaction(SIGPIPE, &action, nullptr);
    });
}

// The application's environment, as raw entries so bytes that are not UTF-8 pass through untouched,
// with the given entries put over it. A given entry that repeats the application's value as read
// keeps the application's bytes: the adapters hand over the whole environment as text, and
// encoding it again would turn a Latin-1 HOME into one with U+FFFD in it.
QList<QByteArray> childEnvironment(const std::optional<ProcessRunner::Environment> &overrides)
{
    ProcessRunner::Environment given;
    if (overrides) {
        for (auto it = overrides->cbegin(); it != overrides->cend(); ++it) {
            if (!it.key().isEmpty() && !it.key().contains(QLatin1Char('=')))
                given.insert(it.key(), it.value());
        }
    }
    QList<QByteArray> result;
    QSet<QString> kept;
    for (char **entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        if (given.isEmpty()) {
            result.append(text);
            continue;
        }
        const qsizetype equals = text.indexOf('=');
        const QString name = QString::fromLocal8Bit(text.left(equals));
        const auto replacement = given.constFind(name);
        if (replacement == given.cend()) {
            result.append(text);
        } else if (equals >= 0 && !kept.contains(name) &&
                   *replacement == QString::fromLocal8Bit(text.mid(equals + 1))) {
            result.append(text);
            kept.insert(name);
        }
    }
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        if (!kept.contains(it.key()))
            result.append(it.key().toUtf8() + '=' + it.value().toUtf8());
    }
    return result;
}

std::optional<Clock::time_point> deadlineFor(double seconds)
{
    if (!(seconds > 0))
        return Clock::now(); // 0, negative and NaN: at once
    if (seconds >= unlimitedSeconds)
        return std::nullopt;
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, INT_MAX));
}

// What one output pipe has given so far, up to the run's limit.
struct Captured {
    QByteArray bytes;
    qint64 limit = 0;

    // False when `length` more bytes would pass the limit; nothing is kept then.
    bool append(const char *data, qsizetype length)
    {
        if (length > limit - bytes.size())
            return false;
        // Grows in steps that never pass the limit, so a stream held at the limit takes no more
        // memory than the limit itself.
        if (bytes.capacity() - bytes.size() < length)
            bytes.reserve(qsizetype(
                std::min<qint64>(limit, std::max<qint64>(2 * bytes.capacity(), bytes.size() + length))));
        bytes.append(data, length);
        return true;
    }
};

// Reads one chunk. At the pipe's end the descriptor leaves the poll set (its owner still closes
// it). False when the chunk would take the stream past its limit; the chunk is dropped.
bool readChunk(pollfd &entry, Captured &captured)
{
    char chunk[65536];
    const ssize_t got = read(entry.fd, chunk, sizeof chunk);
    if (got > 0)
        return captured.append(chunk, got);
    if (got == 0 || (errno != EAGAIN && errno != EINTR))
        entry.fd = -1;
    return true;
}

// What the pipe holds right now, and no more: the child's own children may keep the pipe open and
// go on writing, and nothing waits for them. False when that passes the limit.
bool drainAvailable(int fd, Captured &captured)
{
    if (fd < 0)
        return true;
    int available = 0;
    if (ioctl(fd, FIONREAD, &available) != 0 || available <= 0)
        return true;
    if (available > captured.limit - captured.bytes.size())
        return false;
    QByteArray &buffer = captured.bytes;
    const qsizetype start = buffer.size();
    buffer.resize(start + available);
    qsizetype filled = 0;
    while (filled < available) {
        const ssize_t got = read(fd, buffer.data() + start + filled, size_t(available - filled));
        if (got > 0)
            filled += got;
        else if (got < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    buffer.resize(start + filled);
    return true;
}

qint32 reap(int pidfd)
{
    siginfo_t info{};
    int status;
    do
        status = waitid(P_PIDFD, id_t(pidfd), &info, WEXITED);
    while (status != 0 && errno == EINTR);
    // Only a process-wide SIGCHLD set to SIG_IGN (which reaps by itself) could take the status away.
    if (status != 0)
        return -1;
    // The signal number itself for a signalled child, not 128 + n as shells report it.
    return info.si_status;
}

enum { stdoutEntry, stderrEntry, exitEntry, cancelEntry, stdinEntry };

// What is still to be written to the child's standard input. Written from the loop that reads the
// child's output, so a child that answers before it has read all its input cannot deadlock us.
struct PendingInput {
    QByteArray bytes;
    qsizetype written = 0;

    // Writes what the pipe takes now; at the end, or when the child no longer reads (EPIPE), the
    // pipe is closed and leaves the poll set.
    void writeMore(pollfd &entry, UniqueFd &pipe)
    {
        while (written < bytes.size()) {
            const ssize_t done = write(entry.fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (done > 0) {
                written += done;
                continue;
            }
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && errno == EAGAIN)
                return;
            break;
        }
        pipe.reset();
        entry.fd = -1;
    }
};

// The pipes of a child that is being stopped go to the reaper, which discards what they carry
// until the stop sequence is over.
void handOverPipes(SpawnedChild &child, const pollfd *fds)
{
    std::vector<int> open;
    if (fds[stdoutEntry].fd >= 0)
        open.push_back(child.stdoutFd.release());
    if (fds[stderrEntry].fd >= 0)
        open.push_back(child.stderrFd.release());
    ChildReaper::instance().drainUntilStopped(child.pid, std::move(open));
}

// The run ends now; the child is stopped, drained and reaped in the background.
ProcessRunner::Error stopInBackground(SpawnedChild &child, const pollfd *fds, ProcessRunner::Error error)
{
    ChildReaper &reaper = ChildReaper::instance();
    ProcessRunner::stopProcess(child.pid);
    handOverPipes(child, fds);
    reaper.adopt(child.pid, child.pidfd.release());
    reaper.removeLiveGroup(child.pid);
    return error;
}

Expected<ProcessRunner::Result, ProcessRunner::Error> waitForChild(SpawnedChild &child, int wakeFd,
                                                                   std::optional<Clock::time_point> deadline,
                                                                   qint64 outputLimit,
                                                                   const QByteArray &input)
{
    ChildReaper &reaper = ChildReaper::instance();
    Captured out{{}, outputLimit};
    Captured err{{}, outputLimit};
    PendingInput pending{input, 0};
    pollfd fds[] = {{child.stdoutFd.get(), POLLIN, 0},
                    {child.stderrFd.get(), POLLIN, 0},
                    {child.pidfd.get(), POLLIN, 0},
                    {wakeFd, POLLIN, 0},
                    {child.stdinFd.get(), POLLOUT, 0}};
    bool cancelled = false;
    for (;;) {
        // Once cancelled the time-out no longer matters: the run ends when the child has ended.
        const int timeout = (!cancelled && deadline) ? millisecondsUntil(*deadline) : -1;
        if (poll(fds, std::size(fds), timeout) < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (fds[stdinEntry].revents)
            pending.writeMore(fds[stdinEntry], child.stdinFd);
        bool withinLimit = true;
        if (fds[stdoutEntry].revents)
            withinLimit = readChunk(fds[stdoutEntry], out) && withinLimit;
        if (fds[stderrEntry].revents)
            withinLimit = readChunk(fds[stderrEntry], err) && withinLimit;
        if (fds[cancelEntry].revents) {
            cancelled = true;
            fds[cancelEntry].fd = -1;
            child.stdinFd.reset();
            fds[stdinEntry].fd = -1;
            ProcessRunner::stopProcess(child.pid);
        }
        // A cancelled run is being stopped already: what passes the limit is dropped meanwhile.
        if (!withinLimit && !cancelled)
            return unexpected(
                stopInBackground(child, fds, ProcessRunner::Error::outputTooLarge(outputLimit)));
        if (fds[exitEntry].revents) {
            // A cancelled run's group has its stop sequence already.
            const auto exited = Clock::now();
            if (!cancelled)
                kill(-child.pid, SIGTERM);
            const qint32 exitCode = reap(child.pidfd.get());
            reaper.removeLiveGroup(child.pid);
            child.stdinFd.reset();
            if (cancelled) {
                // What is left of the group may still be handling its signals.
                handOverPipes(child, fds);
                return unexpected(ProcessRunner::Error::cancelled());
            }
            const bool withinLimits =
                drainAvailable(fds[stdoutEntry].fd, out) && drainAvailable(fds[stderrEntry].fd, err);
            // What the tool left in its group got SIGTERM above, and SIGKILL follows after the grace;
            // meanwhile it may print while it stops.
            if (reaper.scheduleLeftoverKill(child.pid, exited))
                handOverPipes(child, fds);
            if (!withinLimits)
                return unexpected(ProcessRunner::Error::outputTooLarge(outputLimit));
            return ProcessRunner::Result{decodeToolOutput(out.bytes), decodeToolOutput(err.bytes), exitCode};
        }
        if (!cancelled && deadline && Clock::now() >= *deadline) {
            (void)drainAvailable(fds[stderrEntry].fd, err);
            return unexpected(
                stopInBackground(child, fds, ProcessRunner::Error::timedOut(QString::fromUtf8(err.bytes))));
        }
    }
}

} // namespace

namespace ProcessRunner {

Expected<Result, Error> run(const QString &executable, const QStringList &arguments,
                            const std::optional<Environment> &environment, const QString &currentDirectory,
                            double timeoutSeconds, const CancellationToken &token, qint64 outputLimitBytes,
                            const QByteArray &standardInput)
{
    if (token.isCancelled())
        return unexpected(Error::cancelled());
    ignoreBrokenPipes();
    ChildReaper &reaper = ChildReaper::instance();

    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.isValid())
        return unexpected(Error::startFailed(spawnErrorText(executable, errno)));
    // Declared after `wake`, so it is unregistered (waiting for a running callback) before the
    // descriptor closes.
    const CancellationToken::Registration registration = token.onCancel([fd = wake.get()] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
    });
    if (token.isCancelled())
        return unexpected(Error::cancelled());

    if (!currentDirectory.isEmpty() && !HostSystem::isDirectory(currentDirectory))
        return unexpected(Error::startFailed(missingFolderText(executable, currentDirectory)));

    SpawnRequest request;
    request.executable = QFile::encodeName(executable);
    request.arguments.append(request.executable);
    for (const QString &argument : arguments)
        request.arguments.append(argument.toUtf8());
    request.environment = childEnvironment(environment);
    request.workingFolder = QFile::encodeName(currentDirectory);
    request.keepInputOpen = !standardInput.isEmpty();
    // exec takes C strings: a NUL would cut the prompt short without a word.
    if (const QString nul = embeddedNulText(executable, request); !nul.isEmpty())
        return unexpected(Error::startFailed(nul));

    auto child = spawnChild(request);
    if (!child) {
        if (token.isCancelled())
            return unexpected(Error::cancelled());
        return unexpected(Error::startFailed(spawnErrorText(executable, child.error(), request)));
    }
    reaper.addLiveGroup(child->pid);
    const std::optional<Clock::time_point> deadline = deadlineFor(timeoutSeconds);
    // A cancellation that raced the spawn has already written the eventfd, so the first poll sees it.
    return waitForChild(*child, wake.get(), deadline, std::max<qint64>(outputLimitBytes, 0), standardInput);
}

void startToolGuard()
{
    ToolGroupGuard::start();
}

void stopProcess(qint64 processGroup)
{
    if (processGroup <= 0 || processGroup > INT_MAX)
        return;
    const pid_t group = pid_t(processGroup);
    const auto start = Clock::now();
    if (kill(-group, SIGINT) != 0 && errno == ESRCH) {
        ChildReaper::instance().groupEnded(group);
        return;
    }
    ChildReaper::instance().scheduleStopSteps(group, start);
}

} // namespace ProcessRunner
