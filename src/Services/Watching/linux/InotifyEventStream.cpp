#include "Services/Watching/linux/InotifyEventStream.h"

#include "Services/Watching/linux/InotifyInstance.h"
#include "Utilities/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

QString joined(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

quint32 eventFlags(quint32 mask)
{
    using namespace WatchedFolderEventFlags;
    quint32 flags = 0;
    if (mask & IN_CREATE)
        flags |= itemCreated;
    if (mask & IN_DELETE)
        flags |= itemRemoved;
    if (mask & (IN_MOVED_FROM | IN_MOVED_TO))
        flags |= itemRenamed;
    if (mask & IN_MODIFY)
        flags |= itemModified;
    if (mask & IN_ATTRIB)
        flags |= itemAttributesChanged;
    return flags;
}

// The status of what `path` names, through a last link only with `followLink`; false when nothing
// is there.
bool statusOf(const QString &path, bool followLink, struct stat &status)
{
    const QByteArray encoded = QFile::encodeName(path);
    return (followLink ? ::stat(encoded.constData(), &status) : ::lstat(encoded.constData(), &status)) == 0;
}

bool isWithin(const QString &relative, const QString &folder)
{
    return relative == folder || (relative.size() > folder.size() && relative.startsWith(folder) &&
                                  relative.at(folder.size()) == u'/');
}

} // namespace

InotifyEventStream::InotifyEventStream(std::shared_ptr<InotifyInstance> instance, QString path,
                                       bool recursive, Callback callback, ProblemCallback problemCallback)
    : FolderEventStream(std::move(path), recursive, std::move(callback), std::move(problemCallback)),
      m_instance(std::move(instance))
{
    m_latencyTimer.setSingleShot(true);
    m_latencyTimer.setInterval(latency);
    connect(&m_latencyTimer, &QTimer::timeout, this, &InotifyEventStream::flush);
}

InotifyEventStream::~InotifyEventStream()
{
    stop();
}

bool InotifyEventStream::start()
{
    if (m_started)
        return true;
    QString root = UserAccount::expandTilde(path());
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    if (root.isEmpty() || !QFileInfo::exists(root))
        return false;
    m_root = root;
    m_reportedLimit = false;
    m_reportedLink = false;
    // A configured path that is a link to a folder is the user's choice: it is watched through the
    // link. A link that takes a real folder's place later is not followed.
    m_followsLink = QFileInfo(root).isSymLink();

    if (const int error = m_instance->open()) {
        report(FolderWatchProblem::watchLimitReached,
               QStringLiteral("inotify could not be started for %1: %2")
                   .arg(m_root, QString::fromLocal8Bit(::strerror(error))));
        return false;
    }
    m_instance->attach(this);
    const int descriptor = m_instance->addWatch(m_root, m_followsLink, this);
    if (descriptor < 0) {
        if (-descriptor == ENOSPC || -descriptor == ENOMEM)
            reportWatchLimit(m_root, -descriptor);
        m_instance->detach(this);
        return false;
    }
    m_rootDescriptor = descriptor;
    m_folders.insert(descriptor, QString());
    rememberRootIdentity();
    m_started = true;
    if (recursive())
        watchTree(QString(), false, false);
    return true;
}

void InotifyEventStream::stop()
{
    if (!m_started)
        return;
    releaseAllWatches();
    releaseParentWatch();
    m_rootMissing = false;
    m_seekPending = false;
    m_nextMade = false;
    m_instance->detach(this);
    m_latencyTimer.stop();
    m_pending.clear();
    m_pendingIndex.clear();
    m_started = false;
}

void InotifyEventStream::releaseAllWatches()
{
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it)
        m_instance->releaseWatch(it.key(), this);
    m_folders.clear();
    m_movedFolders.clear();
    m_movedFiles.clear();
    m_rootDescriptor = -1;
}

QString InotifyEventStream::absolutePath(const QString &relative) const
{
    return relative.isEmpty() ? m_root : joined(m_root, relative);
}

void InotifyEventStream::handleEvent(int descriptor, quint32 mask, quint32 cookie, const QString &name)
{
    if (!m_started)
        return;
    if (m_rootMissing) {
        if (descriptor != m_parentDescriptor)
            return;
        // Only a folder made here while watched for holds nothing that was there before it came.
        if (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
            m_nextMade = false;
        else if (name == m_parentNext && (mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM)))
            m_nextMade = (mask & IN_CREATE) && (mask & IN_ISDIR);
        // Something appeared in the parent, or the parent went too. Looked at once the whole read
        // is in, so that a later event of the same read still says how the folder came.
        if (mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))
            m_seekPending = true;
        return;
    }
    if (descriptor == m_rootDescriptor &&
        (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT))) {
        rootGone();
        return;
    }
    const auto folder = m_folders.constFind(descriptor);
    if (folder == m_folders.cend())
        return;
    if (mask & IN_IGNORED) {
        // The folder is gone; the instance forgets the descriptor itself.
        m_folders.remove(descriptor);
        return;
    }
    // Events about a watched folder itself are told by its parent.
    if (name.isEmpty())
        return;

    const QString relative = joined(*folder, name);
    if (const quint32 flags = eventFlags(mask))
        add(absolutePath(relative), flags);
    if (!(mask & IN_ISDIR)) {
        if (mask & IN_MOVED_FROM) {
            m_movedFiles.insert(cookie, absolutePath(relative));
        } else if (mask & IN_MOVED_TO) {
            const QString from = m_movedFiles.take(cookie);
            const auto pending = m_pendingIndex.constFind(from);
            if (!from.isEmpty() && pending != m_pendingIndex.cend())
                m_pending[*pending].renamedTo = absolutePath(relative);
        }
        return;
    }
    if (!recursive())
        return;
    if (mask & IN_CREATE) {
        watchTree(relative, true, true);
    } else if (mask & IN_MOVED_FROM) {
        m_movedFolders.insert(cookie, relative);
    } else if (mask & IN_MOVED_TO) {
        const auto from = m_movedFolders.find(cookie);
        if (from != m_movedFolders.end()) {
            renameTree(*from, relative);
            m_movedFolders.erase(from);
        } else {
            watchTree(relative, true, true);
        }
    }
}

void InotifyEventStream::handleOverflow()
{
    if (!m_started)
        return;
    report(FolderWatchProblem::queueOverflowed,
           QStringLiteral("inotify queue overflowed for %1; events were dropped").arg(m_root));
    // Folders created meanwhile were never announced; watch them, but invent no events.
    if (recursive())
        watchTree(QString(), false, false);
}

void InotifyEventStream::finishRead()
{
    // A folder moved away without a new name inside the tree has left it.
    m_movedFiles.clear();
    const QHash<quint32, QString> moved = std::exchange(m_movedFolders, {});
    for (const QString &relative : moved)
        dropTree(relative);
    if (m_rootMissing && std::exchange(m_seekPending, false))
        seekRoot();
}

void InotifyEventStream::watchTree(const QString &relative, bool reportEntries, bool watchTop)
{
    QStringList queue{relative};
    for (qsizetype next = 0; next < queue.size(); ++next) {
        const QString folder = queue.at(next);
        const QString absolute = absolutePath(folder);
        if (next > 0 || watchTop) {
            const int descriptor = m_instance->addWatch(absolute, false, this);
            if (descriptor < 0) {
                if (-descriptor == ENOSPC || -descriptor == ENOMEM)
                    reportWatchLimit(absolute, -descriptor);
                // Gone already, replaced by a file, or a link: nothing to watch below it.
                continue;
            }
            m_folders.insert(descriptor, folder);
        }
        // Listed after the watch exists, so nothing written in between is missed.
        const QFileInfoList entries = QDir(absolute).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            const QString child = joined(folder, entry.fileName());
            if (reportEntries)
                add(absolutePath(child), WatchedFolderEventFlags::itemCreated);
            if (entry.isDir() && !entry.isSymLink())
                queue.append(child);
        }
    }
}

void InotifyEventStream::renameTree(const QString &from, const QString &to)
{
    for (auto it = m_folders.begin(); it != m_folders.end(); ++it) {
        if (isWithin(*it, from))
            *it = to + it->mid(from.size());
    }
}

void InotifyEventStream::dropTree(const QString &relative)
{
    QList<int> dropped;
    for (auto it = m_folders.cbegin(); it != m_folders.cend(); ++it) {
        if (it.key() != m_rootDescriptor && isWithin(*it, relative))
            dropped.append(it.key());
    }
    for (int descriptor : dropped) {
        m_folders.remove(descriptor);
        m_instance->releaseWatch(descriptor, this);
    }
}

void InotifyEventStream::rootGone()
{
    releaseAllWatches();
    m_rootMissing = true;
    m_nextMade = false;
    m_seekPending = false;
    report(FolderWatchProblem::folderRemoved,
           QStringLiteral("watched folder %1 was deleted or moved; it is watched again once it is back")
               .arg(m_root));
    // What happened in the folder before it went is still told.
    if (!m_pending.isEmpty())
        m_latencyTimer.start(0);
    seekRoot();
}

void InotifyEventStream::releaseParentWatch()
{
    if (m_parentDescriptor >= 0)
        m_instance->releaseWatch(m_parentDescriptor, this);
    m_parentDescriptor = -1;
}

void InotifyEventStream::seekRoot()
{
    releaseParentWatch();
    // Each pass watches the nearest existing parent, then looks again: a folder made before the
    // watch existed would otherwise go unseen.
    for (int pass = 0; pass < 64; ++pass) {
        if (namesFolder(m_root) && rearm(m_nextMade))
            return;
        if (const QFileInfo link(m_root); !m_followsLink && link.isSymLink())
            reportLink(link.symLinkTarget());
        QString parent = QFileInfo(m_root).path();
        int descriptor = -1;
        for (;;) {
            if (QFileInfo(parent).isDir()) {
                descriptor = m_instance->addWatch(parent, true, this);
                if (descriptor >= 0)
                    break;
            }
            const QString up = QFileInfo(parent).path();
            if (up == parent)
                return; // nothing left to watch; the folder is not seen again
            parent = up;
        }
        // The next step towards the folder, as it is below the watched parent now.
        const QString below =
            m_root.mid(parent.size()).section(QLatin1Char('/'), 0, 0, QString::SectionSkipEmpty);
        const QString next =
            parent.endsWith(QLatin1Char('/')) ? parent + below : parent + QLatin1Char('/') + below;
        if (next == m_root ? !namesFolder(next) : !QFileInfo(next).isDir()) {
            m_parentDescriptor = descriptor;
            m_parentNext = below;
            return;
        }
        m_instance->releaseWatch(descriptor, this);
    }
}

bool InotifyEventStream::namesFolder(const QString &path) const
{
    const QFileInfo info(path);
    return info.isDir() && (m_followsLink || !info.isSymLink());
}

void InotifyEventStream::rememberRootIdentity()
{
    struct stat status {};
    if (statusOf(m_root, m_followsLink, status) && S_ISDIR(status.st_mode)) {
        m_rootDevice = quint64(status.st_dev);
        m_rootInode = quint64(status.st_ino);
    } else {
        // Gone already: the watch is told so.
        m_rootDevice = 0;
        m_rootInode = 0;
    }
}

bool InotifyEventStream::stillNamesRoot() const
{
    struct stat status {};
    // Nothing there: the watch itself is told that the folder was deleted or moved.
    if (!statusOf(m_root, m_followsLink, status))
        return true;
    return S_ISDIR(status.st_mode) && quint64(status.st_dev) == m_rootDevice &&
           quint64(status.st_ino) == m_rootInode;
}

void InotifyEventStream::reportLink(const QString &target)
{
    if (m_reportedLink)
        return;
    m_reportedLink = true;
    report(FolderWatchProblem::folderIsLink,
           QStringLiteral("watched folder %1 was replaced by a symbolic link to %2; a link in the folder's "
                          "place is not followed, so files in %2 are not processed. Put a folder back at "
                          "%1, or set the trigger's folder to %2")
               .arg(m_root, target),
           target);
}

bool InotifyEventStream::rearm(bool fresh)
{
    const int descriptor = m_instance->addWatch(m_root, m_followsLink, this);
    if (descriptor < 0) {
        if (-descriptor == ENOSPC || -descriptor == ENOMEM)
            reportWatchLimit(m_root, -descriptor);
        return false;
    }
    m_rootMissing = false;
    m_reportedLimit = false;
    m_reportedLink = false;
    m_nextMade = false;
    m_rootDescriptor = descriptor;
    m_folders.insert(descriptor, QString());
    rememberRootIdentity();
    // A folder made at the path while it was watched for holds only files added since it came; one
    // moved or renamed back into place holds files that were there before, and they are not new.
    if (recursive()) {
        watchTree(QString(), fresh, false);
    } else if (fresh) {
        const QFileInfoList entries = QDir(m_root).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries)
            add(absolutePath(entry.fileName()), WatchedFolderEventFlags::itemCreated);
    }
    reportRecovered();
    return true;
}

void InotifyEventStream::reportWatchLimit(const QString &folder, int error)
{
    if (m_reportedLimit)
        return;
    m_reportedLimit = true;
    report(FolderWatchProblem::watchLimitReached,
           QStringLiteral("inotify watch limit reached under %1; changes in %2 and below are not seen (%3)")
               .arg(m_root, folder, QString::fromLocal8Bit(::strerror(error))));
}

void InotifyEventStream::add(const QString &path, quint32 flags)
{
    const auto found = m_pendingIndex.constFind(path);
    if (found != m_pendingIndex.cend()) {
        m_pending[*found].flags |= flags;
    } else {
        m_pendingIndex.insert(path, m_pending.size());
        m_pending.append(WatchedFolderEventInfo{path, flags});
    }
    if (!m_latencyTimer.isActive())
        m_latencyTimer.start(latency);
}

void InotifyEventStream::flush()
{
    // Another folder or a link at the path now (a folder above it was renamed, or the link it is
    // watched through points elsewhere): the waiting events happened in a folder that is elsewhere.
    if (m_started && !m_rootMissing && !stillNamesRoot()) {
        m_pending.clear();
        m_pendingIndex.clear();
        rootGone();
        return;
    }
    const QList<WatchedFolderEventInfo> events = std::exchange(m_pending, {});
    m_pendingIndex.clear();
    if (!events.isEmpty())
        deliver(events);
}

FolderEventStreamFactory systemFolderEventStreamFactory()
{
    auto instance = std::make_shared<InotifyInstance>();
    return
        [instance](const QString &path, bool recursive, FolderEventStream::Callback callback,
                   FolderEventStream::ProblemCallback problemCallback) -> std::unique_ptr<FolderEventStream> {
            return std::make_unique<InotifyEventStream>(instance, path, recursive, std::move(callback),
                                                        std::move(problemCallback));
        };
}
