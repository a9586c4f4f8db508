/*
 * Remembers what this process wrote, so that isOwnWrite() can tell its changes from those made
 * elsewhere. The record functions read a status and keep it in one shared Registry behind a mutex:
 * files by device and inode with size and modification time, folders with their birth or change
 * time, temporaries by path alone. isOwnWrite() asks about the own places first, then compares a
 * fresh status with the record, and last tries the name of an unnamed temporary. Recording has to
 * follow the write, since a record holds the status of that moment.
 */
#include "Utilities/WrittenFiles.h"

#include "Utilities/FileStatus.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>

#include <atomic>
#include <deque>

namespace WrittenFiles {

namespace {

// The limit of each queue below: the 4097th entry pushes out the oldest one.
constexpr std::size_t capacity = 4096;

struct Key {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Key &) const = default;
};

// Found by QHash through argument-dependent lookup, so it has to stay in the namespace of Key.
size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.device, key.inode);
}

// What a file looked like when recorded. A later write that changes its size or modification time
// makes the comparison fail, and the file no longer counts as written here.
struct State {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const State &) const = default;
};

Key keyOf(const FileStatus &info)
{
    return Key{info.device, info.inode};
}

State stateOf(const FileStatus &info)
{
    return State{info.size, info.modifiedSeconds, info.modifiedNanoseconds};
}

class Registry {
public:
    void remember(const FileStatus &info)
    {
        QMutexLocker locked(&m_mutex);
        const Key key = keyOf(info);
        // A known key keeps its place in the queue and only gets a new state, so rewriting one
        // file many times pushes no other out.
        if (!m_files.contains(key)) {
            m_order.push_back(key);
            if (m_order.size() > capacity) {
                m_files.remove(m_order.front());
                m_order.pop_front();
            }
        }
        m_files.insert(key, stateOf(info));
    }

    void rememberFolder(const FileStatus &info)
    {
        QMutexLocker locked(&m_mutex);
        const Key key = keyOf(info);
        const bool known = m_folders.contains(key);
        m_folders.insert(key, info);
        if (known)
            return;
        m_folderOrder.push_back(key);
        if (m_folderOrder.size() > capacity) {
            m_folders.remove(m_folderOrder.front());
            m_folderOrder.pop_front();
        }
    }

    // Adjusts a folder already remembered and adds none. Making an entry in a folder moves its
    // change time, so without this a folder known by change time would stop matching after the
    // process's own work in it.
    void rememberChange(const FileStatus &info)
    {
        QMutexLocker locked(&m_mutex);
        const auto folder = m_folders.find(keyOf(info));
        // Known by birth time, the record needs nothing; known by change time, it takes the new one.
        if (folder == m_folders.end() || (folder->hasBirthTime && info.hasBirthTime))
            return;
        folder->changedSeconds = info.changedSeconds;
        folder->changedNanoseconds = info.changedNanoseconds;
    }

    void rememberTemporary(const QString &path)
    {
        QMutexLocker locked(&m_mutex);
        if (m_temporaries.contains(path))
            return;
        m_temporaries.insert(path);
        m_temporaryOrder.push_back(path);
        if (m_temporaryOrder.size() > capacity) {
            m_temporaries.remove(m_temporaryOrder.front());
            m_temporaryOrder.pop_front();
        }
    }

    bool knows(const Key &key)
    {
        QMutexLocker locked(&m_mutex);
        return m_files.contains(key);
    }

    bool matches(const QString &path, const std::optional<FileStatus> &info)
    {
        QMutexLocker locked(&m_mutex);
        // Asked before the status, so that a temporary already renamed or removed still matches by
        // its path.
        if (m_temporaries.contains(path))
            return true;
        if (!info)
            return false;
        if (info->type == FileStatus::Type::folder) {
            const auto folder = m_folders.constFind(keyOf(*info));
            return folder != m_folders.cend() && isSameFolder(*folder, *info);
        }
        const auto found = m_files.constFind(keyOf(*info));
        return found != m_files.cend() && *found == stateOf(*info);
    }

    void forgetFolder(const FileStatus &info)
    {
        QMutexLocker locked(&m_mutex);
        m_folders.remove(keyOf(info));
    }

    void rememberPlace(const QString &path, bool folder)
    {
        QMutexLocker locked(&m_mutex);
        // Both forms are kept, because a path may arrive either way. The canonical form is empty
        // while nothing exists at the path, and is then skipped.
        for (const QString &form : {QDir::cleanPath(path), QFileInfo(path).canonicalFilePath()}) {
            if (form.isEmpty() || form == u"/")
                continue;
            QList<QString> &places = folder ? m_ownFolders : m_ownFiles;
            if (!places.contains(form))
                places.append(form);
        }
    }

    bool inPlace(const QString &path)
    {
        QMutexLocker locked(&m_mutex);
        for (const QString &folder : std::as_const(m_ownFolders)) {
            // The character after the prefix decides: "/d/a" covers "/d/a/x" but not "/d/ab".
            // Equality is tested first, so a path that starts with the folder is longer here and
            // at() stays in range.
            if (path == folder || (path.startsWith(folder) && path.at(folder.size()) == u'/'))
                return true;
        }
        for (const QString &file : std::as_const(m_ownFiles)) {
            // A file also covers names that continue it with a hyphen: "/d/x.db" covers
            // "/d/x.db-wal".
            if (path == file || (path.startsWith(file) && path.at(file.size()) == u'-'))
                return true;
        }
        return false;
    }

    bool hasPlaces()
    {
        QMutexLocker locked(&m_mutex);
        return !m_ownFolders.isEmpty() || !m_ownFiles.isEmpty();
    }

    QStringList placesIn(const QString &folder)
    {
        QMutexLocker locked(&m_mutex);
        QStringList found;
        // The root already ends in a slash; adding another would give "//", which no clean path
        // starts with.
        const QString prefix = folder.endsWith(u'/') ? folder : folder + u'/';
        for (const QString &place : m_ownFolders + m_ownFiles) {
            if ((place == folder || place.startsWith(prefix)) && !found.contains(place))
                found.append(place);
        }
        return found;
    }

    // Drops files, folders and temporaries with their queues; the own places stay.
    void clear()
    {
        QMutexLocker locked(&m_mutex);
        m_files.clear();
        m_order.clear();
        m_folders.clear();
        m_folderOrder.clear();
        m_temporaries.clear();
        m_temporaryOrder.clear();
    }

private:
    QMutex m_mutex;
    QHash<Key, State> m_files;
    std::deque<Key> m_order;
    // Each folder as it was made (its change time kept up to date by this process's own changes).
    QHash<Key, FileStatus> m_folders;
    std::deque<Key> m_folderOrder;
    QSet<QString> m_temporaries;
    std::deque<QString> m_temporaryOrder;
    // A handful of places, each as given and as resolved.
    QList<QString> m_ownFolders;
    QList<QString> m_ownFiles;
};

Registry &registry()
{
    static Registry shared;
    return shared;
}

// Relaxed order is enough: the flag stands alone and publishes no other data.
std::atomic<bool> birthTimesIgnored = false;

// While birth times are ignored, clears them from the status, so that isSameFolder() falls back to
// change times.
std::optional<FileStatus> statusOf(std::optional<FileStatus> info)
{
    if (info && birthTimesIgnored.load(std::memory_order_relaxed)) {
        info->hasBirthTime = false;
        info->bornSeconds = 0;
        info->bornNanoseconds = 0;
    }
    return info;
}

QString joined(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty text, which
// recordChangeIn() ignores.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

void record(const QString &path)
{
    if (const std::optional<FileStatus> info = FileStatus::of(path)) {
        registry().remember(*info);
        // Putting a file into its folder changes the folder too, so its record is brought up to
        // date.
        recordChangeIn(folderOf(path));
    }
}

void recordDescriptor(int descriptor)
{
    if (const std::optional<FileStatus> info = FileStatus::ofDescriptor(descriptor))
        registry().remember(*info);
}

void recordFolder(const QString &path)
{
    const std::optional<FileStatus> info = statusOf(FileStatus::ofLink(path));
    if (info && info->type == FileStatus::Type::folder)
        registry().rememberFolder(*info);
    recordChangeIn(folderOf(path));
}

void recordChangeIn(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const std::optional<FileStatus> info = statusOf(FileStatus::of(folder));
    if (info && info->type == FileStatus::Type::folder)
        registry().rememberChange(*info);
}

// Device and inode alone do not settle it, since a file system may give a removed folder's inode
// to a new one. Birth times decide when both sides have them, otherwise change times do.
bool isSameFolder(const FileStatus &made, const FileStatus &now)
{
    if (made.device != now.device || made.inode != now.inode || now.type != FileStatus::Type::folder)
        return false;
    if (made.hasBirthTime && now.hasBirthTime)
        return made.bornSeconds == now.bornSeconds && made.bornNanoseconds == now.bornNanoseconds;
    return made.changedSeconds == now.changedSeconds && made.changedNanoseconds == now.changedNanoseconds;
}

void recordTemporary(const QString &path)
{
    registry().rememberTemporary(path);
}

// A file written through an unnamed temporary (O_TMPFILE, as QSaveFile does) shows up in its
// folder's events, when it is linked in, under the name "#<inode>", which never exists.
bool isOwnUnnamedTemporary(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QStringView name = QStringView(path).mid(slash + 1);
    if (name.size() < 2 || name.front() != u'#')
        return false;
    bool number = false;
    const quint64 inode = name.mid(1).toULongLong(&number, 10);
    if (!number)
        return false;
    const QString folderPath = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const std::optional<FileStatus> folder = FileStatus::of(folderPath);
    if (!folder)
        return false;
    // The folder supplies the device, as a file is linked in on its own file system: "#123" in a
    // folder on device 5 asks for the key 5, 123.
    return registry().knows(Key{folder->device, inode});
}

void recordOwnFolder(const QString &path)
{
    registry().rememberPlace(path, true);
}

void recordOwnFile(const QString &path)
{
    registry().rememberPlace(path, false);
}

bool isInOwnPlace(const QString &path)
{
    // Without places, no path has to be resolved on disk.
    if (!registry().hasPlaces())
        return false;
    const QString clean = QDir::cleanPath(path);
    if (registry().inPlace(clean))
        return true;
    // Reached through a link the places were not recorded under (a watched folder chosen by another
    // name): the folder that holds it as the system resolves it. The file itself may be gone.
    const QString folder = QFileInfo(folderOf(clean)).canonicalFilePath();
    if (folder.isEmpty())
        return false;
    // The resolved folder may lie in an own folder, or the resolved folder plus the name may be an
    // own file or one of its hyphenated companions.
    return registry().inPlace(folder) ||
           registry().inPlace(joined(folder, clean.mid(clean.lastIndexOf(u'/') + 1)));
}

QStringList ownPlacesIn(const QString &folder)
{
    return registry().placesIn(QDir::cleanPath(folder));
}

void forgetFolderAt(const QString &path)
{
    const std::optional<FileStatus> info = FileStatus::ofLink(path);
    if (info && info->type == FileStatus::Type::folder)
        registry().forgetFolder(*info);
}

bool isOwnWrite(const QString &path)
{
    if (isInOwnPlace(path))
        return true;
    const std::optional<FileStatus> info = statusOf(FileStatus::of(path));
    if (registry().matches(path, info))
        return true;
    // Only for a path without a status, as the "#" name never exists as a file.
    return !info && isOwnUnnamedTemporary(path);
}

void clear()
{
    registry().clear();
}

void setBirthTimesIgnored(bool ignored)
{
    birthTimesIgnored.store(ignored, std::memory_order_relaxed);
}

} // namespace WrittenFiles
