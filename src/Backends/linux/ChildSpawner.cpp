#include "Backends/linux/ChildSpawner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <cerrno>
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

class SpawnSettings {
public:
    SpawnSettings()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

int configure(SpawnSettings &settings, const SpawnRequest &request, const Pipe &in, const Pipe &out,
              const Pipe &err)
{
    int status = posix_spawn_file_actions_adddup2(&settings.actions, in.read.get(), STDIN_FILENO);
    if (status == 0)
        status = posix_spawn_file_actions_adddup2(&settings.actions, out.write.get(), STDOUT_FILENO);
    if (status == 0)
        status = posix_spawn_file_actions_adddup2(&settings.actions, err.write.get(), STDERR_FILENO);
    if (status == 0 && !request.workingFolder.isEmpty())
        status = posix_spawn_file_actions_addchdir_np(&settings.actions, request.workingFolder.constData());
    // Nothing of ours (database, sockets, the single-instance lock) may live on in a tool.
    if (status == 0)
        status = posix_spawn_file_actions_addclosefrom_np(&settings.actions, 3);

    // A child inherits ignored signals and the thread's mask: the app ignores SIGPIPE, and a shell
    // that started the app in the background ignores SIGINT. Reset both, or the stop sequence's
    // INT and TERM could do nothing.
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    if (status == 0)
        status = posix_spawnattr_setsigmask(&settings.attributes, &none);
    if (status == 0)
        status = posix_spawnattr_setsigdefault(&settings.attributes, &all);
    // A session of its own: the stop sequence signals the whole group, and an interactive shell
    // cannot take the terminal's foreground from whoever started the app.
    if (status == 0)
        status = posix_spawnattr_setflags(&settings.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                                    POSIX_SPAWN_SETSIGDEF);
    return status;
}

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

    pid_t pid = -1;
    {
        SpawnSettings settings;
        if (const int status = configure(settings, request, *in, *out, *err); status != 0)
            return unexpected(status);
        std::vector<char *> argv = cStrings(request.arguments);
        std::vector<char *> envp = cStrings(request.environment);
        const int status = posix_spawn(&pid, request.executable.constData(), &settings.actions,
                                       &settings.attributes, argv.data(), envp.data());
        if (status != 0)
            return unexpected(status);
    }
    // The child holds its own copies; with ours closed, the child's input is at its end at once and
    // the output pipes end when the child's side is closed.
    in->read.reset();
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
        return unexpected(error);
    }
    for (const UniqueFd *fd : {&out->read, &err->read})
        fcntl(fd->get(), F_SETFL, fcntl(fd->get(), F_GETFL) | O_NONBLOCK);

    SpawnedChild child;
    child.pid = pid;
    child.pidfd = std::move(pidfd);
    child.stdoutFd = std::move(out->read);
    child.stderrFd = std::move(err->read);
    return child;
}
