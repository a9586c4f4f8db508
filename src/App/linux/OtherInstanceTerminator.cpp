/*
 * Asks other running copies of the program to quit and, after forceDelay, kills those still there.
 * terminateOthers() scans /proc for processes of the same user with a matching executable name,
 * sends SIGTERM through a process descriptor and schedules forceTerminateRemaining() on the clock.
 * From the check before SIGTERM until SIGKILL a process is known by its descriptor and not its id,
 * so a reused id cannot be hit. m_pending holds the descriptors that still wait for the second
 * step, which closes them; the destructor closes what is left.
 */
#include "App/OtherInstanceTerminator.h"

#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Utilities/MonotonicClock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <optional>

namespace {

// Through syscall(): glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
int openProcess(qint64 pid)
{
    return int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
}

// The null siginfo makes the kernel fill it in as for kill(). False when the process is gone or
// may not be signalled.
bool signalProcess(int processDescriptor, int signal)
{
    return ::syscall(SYS_pidfd_send_signal, processDescriptor, signal, nullptr, 0) == 0;
}

bool hasExited(int processDescriptor)
{
    // A process descriptor becomes readable once its process ends; the zero timeout makes this a
    // question and not a wait.
    pollfd entry{processDescriptor, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

// The facts of one process from /proc; nothing when it is gone or not readable (another user's).
std::optional<OtherInstanceTerminator::Process> readProcess(qint64 pid)
{
    const QByteArray folder = "/proc/" + QByteArray::number(pid);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0)
        return std::nullopt;
    char target[4096];
    // readlink() writes no terminator, so the length has to travel with the buffer. Kernel threads
    // have no executable to name and end here too.
    const ssize_t length = ::readlink((folder + "/exe").constData(), target, sizeof target - 1);
    if (length <= 0)
        return std::nullopt;
    QString path = QFile::decodeName(QByteArray(target, length));
    // An executable replaced by an update still names the copy that runs it.
    const QString deleted = QStringLiteral(" (deleted)");
    // For example, "/opt/cobblestrand (deleted)" yields the name "cobblestrand".
    if (path.endsWith(deleted))
        path.chop(deleted.size());
    return OtherInstanceTerminator::Process{pid, quint32(info.st_uid), QFileInfo(path).fileName()};
}

} // namespace

OtherInstanceTerminator::OtherInstanceTerminator(const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_clock(clock)
{
}

OtherInstanceTerminator::~OtherInstanceTerminator()
{
    // Copies still waiting here got SIGTERM but are not killed by this object.
    for (int descriptor : std::as_const(m_pending))
        ::close(descriptor);
}

QStringList OtherInstanceTerminator::namesOfOtherCopies()
{
    QStringList names{AppInfo::displayName(), QStringLiteral("Vellumcraft"), QStringLiteral("Cobblestrand"),
                      QStringLiteral("cobblestrand"), QStringLiteral("Driftwoodsentinel")};
    names.removeDuplicates();
    return names;
}

bool OtherInstanceTerminator::isOtherCopy(const Process &process, qint64 self, quint32 uid,
                                          const QStringList &names)
{
    // The user is compared as well, so a copy in another user's session is left running even when
    // this process could signal it.
    return process.pid != self && process.uid == uid &&
           names.contains(process.executableName, Qt::CaseSensitive);
}

bool OtherInstanceTerminator::terminateOthers(const QStringList &names)
{
    const qint64 self = ::getpid();
    const quint32 uid = ::getuid();

    QList<qint64> pids;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        // Folders such as /proc/sys fail the conversion and drop out.
        if (isNumber && pid > 0)
            pids.append(pid);
    }
    // As text "1000" comes before "999"; sorted as numbers, the lower id is asked first.
    std::sort(pids.begin(), pids.end());

    QList<int> asked;
    for (qint64 pid : std::as_const(pids)) {
        const auto seen = readProcess(pid);
        if (!seen || !isOtherCopy(*seen, self, uid, names))
            continue;
        // There is no fallback to a plain kill() by id: without a descriptor the process is
        // skipped.
        const int descriptor = openProcess(pid);
        if (descriptor < 0)
            continue;
        // Looked at again through the open descriptor: the id may have passed to another process
        // between the listing and the opening.
        const auto opened = readProcess(pid);
        if (!opened || !isOtherCopy(*opened, self, uid, names) || !signalProcess(descriptor, SIGTERM)) {
            ::close(descriptor);
            continue;
        }
        AppLog::info(AppLog::shell(), "Asked an older copy (process %1, %2) to quit.", QString::number(pid),
                     opened->executableName);
        asked.append(descriptor);
    }
    // With nobody asked no callback is scheduled, so forceTerminationFinished does not follow a
    // false result.
    if (asked.isEmpty())
        return false;

    m_pending += asked;
    // The callback has its own copy of the list: a second call before the delay is over gets its
    // own deadline and leaves the first batch alone.
    m_clock.callAt(m_clock.monotonicMilliseconds() + forceDelay.count(), this,
                   [this, asked] { forceTerminateRemaining(asked); });
    return true;
}

void OtherInstanceTerminator::forceTerminateRemaining(const QList<int> &processDescriptors)
{
    int forced = 0;
    for (int descriptor : processDescriptors) {
        // Only copies that SIGKILL was sent to count: of three asked, two of them gone by now,
        // forced becomes 1.
        if (!hasExited(descriptor) && signalProcess(descriptor, SIGKILL))
            ++forced;
        // Taken out of m_pending before the close, or the destructor would close the number again,
        // perhaps when it already stands for another open file.
        m_pending.removeOne(descriptor);
        ::close(descriptor);
    }
    if (forced > 0)
        AppLog::info(AppLog::shell(), "Forced %1 older copies to quit.", QString::number(forced));
    // Emitted with 0 too, when every copy quit by itself.
    Q_EMIT forceTerminationFinished(forced);
}
