#include "Utilities/WrittenFiles.h"

#include "Utilities/FileStatus.h"

#include <QHash>
#include <QMutex>
#include <QSet>

#include <deque>

namespace WrittenFiles {

namespace {

constexpr std::size_t capacity = 4096;

struct Key {
    quint64 device = 0;
    quint64 inode = 0;
    bool operator==(const Key &) const = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.device, key.inode);
}

struct State {
    qint64 size = 0;
    qint64 modifiedSeconds = 0;
    qint64 modifiedNanoseconds = 0;
    bool operator==(const State &) const = default;
};

struct Born {
    qint64 seconds = 0;
    qint64 nanoseconds = 0;
    bool operator==(const Born &) const = default;
};

Born bornOf(const FileStatus &info)
{
    return Born{info.bornSeconds, info.bornNanoseconds};
}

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
        m_folders.insert(key, bornOf(info));
        if (known)
            return;
        m_folderOrder.push_back(key);
        if (m_folderOrder.size() > capacity) {
            m_folders.remove(m_folderOrder.front());
            m_folderOrder.pop_front();
        }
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
        if (m_temporaries.contains(path))
            return true;
        if (!info)
            return false;
        if (info->type == FileStatus::Type::folder) {
            const auto folder = m_folders.constFind(keyOf(*info));
            return folder != m_folders.cend() && *folder == bornOf(*info);
        }
        const auto found = m_files.constFind(keyOf(*info));
        return found != m_files.cend() && *found == stateOf(*info);
    }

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
    // A folder's times change as files come and go in it; its birth time tells it from a later
    // folder given the same inode.
    QHash<Key, Born> m_folders;
    std::deque<Key> m_folderOrder;
    QSet<QString> m_temporaries;
    std::deque<QString> m_temporaryOrder;
};

Registry &registry()
{
    static Registry shared;
    return shared;
}

} // namespace

void record(const QString &path)
{
    if (const std::optional<FileStatus> info = FileStatus::of(path))
        registry().remember(*info);
}

void recordDescriptor(int descriptor)
{
    if (const std::optional<FileStatus> info = FileStatus::ofDescriptor(descriptor))
        registry().remember(*info);
}

void recordFolder(const QString &path)
{
    const std::optional<FileStatus> info = FileStatus::ofLink(path);
    if (info && info->type == FileStatus::Type::folder)
        registry().rememberFolder(*info);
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
    return registry().knows(Key{folder->device, inode});
}

bool isOwnWrite(const QString &path)
{
    const std::optional<FileStatus> info = FileStatus::of(path);
    if (registry().matches(path, info))
        return true;
    return !info && isOwnUnnamedTemporary(path);
}

void clear()
{
    registry().clear();
}

} // namespace WrittenFiles
