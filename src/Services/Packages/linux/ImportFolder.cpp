#include "Services/Packages/ImportFolder.h"

#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/AppLog.h"
#include "Utilities/UuidText.h"
#include "Utilities/linux/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether the folder open at `folder` is the one recorded as `expected`.
bool isSameFolder(int folder, const struct stat &expected)
{
    struct stat status;
    return ::fstat(folder, &status) == 0 && status.st_dev == expected.st_dev &&
           status.st_ino == expected.st_ino;
}

// Empties the folder, whatever its depth: the extraction builds through descriptors, so removal
// does too, and keeps only one open at a time (a tree thousands of levels deep would run out of
// descriptors and of path length otherwise). Each folder is read once: its files are removed and
// the names of its subfolders kept until their turn (reading a folder again after each subfolder
// made removing thousands of them take quadratic time). The way back up is "..", checked against
// the folder recorded on the way down. What cannot be removed stays, and is passed over.
// `cancellation`, when given, is checked at every item: false when it stopped the removal, true
// when the removal ran to its end.
bool removeFolderContents(UniqueFd top, const CancellationToken *cancellation = nullptr)
{
    struct Level {
        QByteArray name;   // the folder entered, in its parent
        struct stat above; // its parent
        struct stat self;
        QList<QByteArray> subfolders; // still to be entered
    };
    const auto cancelled = [&] { return cancellation && cancellation->isCancelled(); };
    // Removes the files of the folder open at `folder` and lists its subfolders; empty when the
    // removal was cancelled.
    const auto clear = [&](int folder, QList<QByteArray> &subfolders) {
        UniqueFd reading(::openat(folder, ".", folderFlags));
        DIR *directory = reading.isValid() ? ::fdopendir(reading.get()) : nullptr;
        if (!directory)
            return true;
        (void)reading.release();
        bool stopped = false;
        while (const dirent *entry = ::readdir(directory)) {
            const char *name = entry->d_name;
            if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0)
                continue;
            if (cancelled()) {
                stopped = true;
                break;
            }
            if (::unlinkat(folder, name, 0) != 0 && errno == EISDIR)
                subfolders.append(QByteArray(name));
        }
        ::closedir(directory);
        return !stopped;
    };

    UniqueFd current = std::move(top);
    QList<QByteArray> topSubfolders;
    if (!clear(current.get(), topSubfolders))
        return false;
    QList<Level> levels;
    for (;;) {
        QList<QByteArray> &pending = levels.isEmpty() ? topSubfolders : levels.last().subfolders;
        if (!pending.isEmpty()) {
            const QByteArray name = pending.takeLast();
            struct stat status;
            struct stat above;
            if (::fstatat(current.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(status.st_mode) || ::fstat(current.get(), &above) != 0)
                continue;
            UniqueFd inner(::openat(current.get(), name.constData(), folderFlags));
            if (!inner.isValid() || !isSameFolder(inner.get(), status))
                continue;
            Level level{name, above, status, {}};
            if (!clear(inner.get(), level.subfolders))
                return false;
            levels.append(std::move(level));
            current = std::move(inner);
            continue;
        }
        if (levels.isEmpty())
            return true;
        const Level level = levels.takeLast();
        UniqueFd parent(::openat(current.get(), "..", folderFlags));
        if (!parent.isValid() || !isSameFolder(parent.get(), level.above))
            return true; // moved away under us: stop rather than remove anything elsewhere
        current = std::move(parent);
        (void)::unlinkat(current.get(), level.name.constData(), AT_REMOVEDIR);
    }
}

// Removes the folder at `path`, open (and locked) at `folder`, once it is empty, and only while
// the name still refers to it.
void removeEmptiedFolder(int folder, const QByteArray &path)
{
    struct stat self;
    struct stat named;
    if (::fstat(folder, &self) == 0 && ::lstat(path.constData(), &named) == 0 &&
        self.st_dev == named.st_dev && self.st_ino == named.st_ino)
        (void)::rmdir(path.constData());
}

// The whole of a folder open at `folder`, then the folder; the descriptor (and its lock) goes last.
void removeLockedFolder(int folder, const QByteArray &path)
{
    removeFolderContents(UniqueFd(::dup(folder)));
    removeEmptiedFolder(folder, path);
    ::close(folder);
}

// The note of noteOwner, inside the folder; no import stores a file of this name there.
constexpr const char *ownerNote = "owner";

bool isImportFolderName(const QString &name, const char *namePrefix)
{
    const QString prefix = QString::fromLatin1(namePrefix);
    if (!name.startsWith(prefix))
        return false;
    const QStringView id = QStringView(name).sliced(prefix.size());
    const std::optional<QUuid> parsed = UuidText::parse(id);
    return parsed && UuidText::format(*parsed) == id;
}

} // namespace

Expected<ImportFolder, FileError> ImportFolder::create(const QString &parent, CancellationToken cancellation,
                                                       const char *prefix)
{
    const QString namePrefix = QString::fromLatin1(prefix);
    const QString id = UuidText::format(UuidText::generate());
    const QString path = parent + u'/' + namePrefix + id;
    // Made and locked under a name removeLeftovers never takes, then renamed: the folder is never
    // seen under its own name unlocked. Owner only: it holds every prompt of the package while the
    // import runs. mkdir fails when the name is taken, so nobody else's folder is ever used. The
    // message names the folder the user knows, not the import folder's own name.
    const QByteArray making = QFile::encodeName(parent + QStringLiteral("/.") + namePrefix + id);
    const auto failure = [&](int code) {
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not create the import folder in %1").arg(parent), code));
    };
    if (::mkdir(making.constData(), 0700) != 0)
        return failure(errno);
    UniqueFd folder(::open(making.constData(), folderFlags));
    if (!folder.isValid() || ::flock(folder.get(), LOCK_EX) != 0) {
        const int code = errno;
        (void)::rmdir(making.constData());
        return failure(code);
    }
    const QByteArray named = QFile::encodeName(path);
    int renamed = ::renameat2(AT_FDCWD, making.constData(), AT_FDCWD, named.constData(), RENAME_NOREPLACE);
    // A file system without the flag: the name holds a new UUID, so nothing is in its way.
    if (renamed != 0 && (errno == EINVAL || errno == ENOSYS))
        renamed = ::rename(making.constData(), named.constData());
    if (renamed != 0) {
        const int code = errno;
        (void)::rmdir(making.constData());
        return failure(code);
    }
    return ImportFolder(path, folder.release(), std::move(cancellation));
}

ImportFolder::ImportFolder(ImportFolder &&other) noexcept
    : m_path(std::exchange(other.m_path, QString())), m_descriptor(std::exchange(other.m_descriptor, -1)),
      m_cancellation(other.m_cancellation)
{
}

ImportFolder &ImportFolder::operator=(ImportFolder &&other) noexcept
{
    std::swap(m_path, other.m_path);
    std::swap(m_descriptor, other.m_descriptor);
    std::swap(m_cancellation, other.m_cancellation);
    return *this;
}

ImportFolder::~ImportFolder()
{
    remove();
}

QString ImportFolder::release()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    return std::exchange(m_path, QString());
}

void ImportFolder::removeInBackground()
{
    if (m_descriptor < 0)
        return;
    const int folder = std::exchange(m_descriptor, -1);
    std::thread([folder, path = QFile::encodeName(std::exchange(m_path, QString()))] {
        removeLockedFolder(folder, path);
    }).detach();
}

Expected<void, FileError> ImportFolder::moveOut(const QString &name, const QString &destination) const
{
    const QByteArray from = QFile::encodeName(name);
    const QByteArray to = QFile::encodeName(destination);
    int moved = ::renameat2(m_descriptor, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    // A file system without the flag: the destination is named by a new UUID.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
        moved = ::renameat(m_descriptor, from.constData(), AT_FDCWD, to.constData());
    if (moved == 0)
        return {};
    return unexpected(
        FileError::fromErrno(QStringLiteral("Could not move %1 to %2").arg(name, destination), errno));
}

Expected<void, FileError> ImportFolder::noteOwner(const QString &owner) const
{
    const QByteArray bytes = owner.toUtf8();
    UniqueFd note(
        ::openat(m_descriptor, ownerNote, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const auto failure = [&](int code) {
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not write the import's note in %1").arg(m_path), code));
    };
    if (!note.isValid())
        return failure(errno);
    if (::write(note.get(), bytes.constData(), size_t(bytes.size())) != bytes.size())
        return failure(errno);
    return {};
}

std::optional<QString> ImportFolder::ownerOf(const QString &path)
{
    const UniqueFd folder(::open(QFile::encodeName(path).constData(), folderFlags));
    if (!folder.isValid())
        return std::nullopt;
    const UniqueFd note(::openat(folder.get(), ownerNote, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!note.isValid())
        return std::nullopt;
    // An identity is short; anything longer is not one of ours.
    char buffer[256];
    const ssize_t read = ::read(note.get(), buffer, sizeof buffer);
    if (read <= 0 || size_t(read) == sizeof buffer)
        return std::nullopt;
    return QString::fromUtf8(buffer, qsizetype(read));
}

void ImportFolder::remove()
{
    if (m_descriptor < 0)
        return;
    const QByteArray path = QFile::encodeName(m_path);
    const int folder = std::exchange(m_descriptor, -1);
    m_path.clear();
    if (removeFolderContents(UniqueFd(::dup(folder)), &m_cancellation)) {
        removeEmptiedFolder(folder, path);
        ::close(folder);
        return;
    }
    // Quitting must not wait for a large tree to go. Detached: the process may end before it is
    // done, and the next start removes the rest.
    std::thread([folder, path] { removeLockedFolder(folder, path); }).detach();
}

QStringList ImportFolder::removeLeftovers(const QString &within, const CancellationToken &cancellation,
                                          const char *prefix,
                                          const std::function<bool(const QString &)> &settle)
{
    const QString folder = within.isEmpty() ? QDir::tempPath() : within;
    const UniqueFd parent(::open(QFile::encodeName(folder).constData(), folderFlags));
    if (!parent.isValid())
        return {};
    QStringList removed;
    const QStringList names =
        QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        if (cancellation.isCancelled())
            break;
        if (!isImportFolderName(name, prefix))
            continue;
        const QByteArray encoded = QFile::encodeName(name);
        // Never through a link, only our own, and only when no import holds it.
        UniqueFd leftover(::openat(parent.get(), encoded.constData(), folderFlags));
        struct stat status;
        if (!leftover.isValid() || ::fstat(leftover.get(), &status) != 0 || status.st_uid != ::geteuid() ||
            ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        if (settle && !settle(QDir(folder).filePath(name)))
            continue;
        if (!removeFolderContents(UniqueFd(::dup(leftover.get())), &cancellation))
            break;
        struct stat named;
        if (::fstatat(parent.get(), encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            named.st_dev != status.st_dev || named.st_ino != status.st_ino ||
            ::unlinkat(parent.get(), encoded.constData(), AT_REMOVEDIR) != 0)
            continue;
        const QString path = QDir(folder).filePath(name);
        AppLog::info(AppLog::storage(), "Removed %1, left by an import that did not finish.", path);
        removed.append(path);
    }
    return removed;
}

Expected<QString, FileError> ProjectPackageService::createImportFolder(const QString &temporaryFolder)
{
    auto folder = ImportFolder::create(temporaryFolder);
    if (!folder)
        return unexpected(folder.error());
    return folder->release();
}

void ProjectPackageService::removeTemporaryItem(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status;
    if (::lstat(native.constData(), &status) != 0)
        return;
    // A link, to a folder too, is removed without being entered.
    if (!S_ISDIR(status.st_mode)) {
        (void)::unlink(native.constData());
        return;
    }
    UniqueFd folder(::open(native.constData(), folderFlags));
    if (folder.isValid())
        removeFolderContents(std::move(folder));
    (void)::rmdir(native.constData());
}
