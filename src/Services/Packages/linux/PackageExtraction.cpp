#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/UuidText.h"
#include "Utilities/linux/UniqueFd.h"

#include <QFile>
#include <QPair>
#include <QSet>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `component` inside `parent`, made when missing. A file already there means two
// entries claim the same path.
Expected<UniqueFd, PackageFailure> enterFolder(const UniqueFd &parent, const QByteArray &component,
                                               const QString &entryName)
{
    if (::mkdirat(parent.get(), component.constData(), 0700) != 0 && errno != EEXIST)
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not create the folder for %1").arg(PackageLayout::shownName(entryName)),
            errno));
    UniqueFd folder(::openat(parent.get(), component.constData(), folderFlags));
    if (!folder.isValid()) {
        if (errno == ENOTDIR)
            return unexpected(PackageLayout::duplicateEntry(entryName));
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not open the folder for %1").arg(PackageLayout::shownName(entryName)),
            errno));
    }
    return folder;
}

// Whether the folder open at `folder` is the one recorded as `expected`.
bool isSameFolder(int folder, const struct stat &expected)
{
    struct stat status;
    return ::fstat(folder, &status) == 0 && status.st_dev == expected.st_dev &&
           status.st_ino == expected.st_ino;
}

// Empties the folder, whatever its depth: the extraction builds through descriptors, so removal
// does too, and keeps only one open at a time (a tree thousands of levels deep would run out of
// descriptors and of path length otherwise). Only names are kept on the way down; the way back
// up is "..", checked against the folder recorded on the way down. What cannot be removed stays,
// and is passed over.
void removeFolderContents(UniqueFd top)
{
    struct Level {
        QByteArray name;   // the folder entered, in its parent
        struct stat above; // its parent
        struct stat self;
    };
    QList<Level> levels;
    QSet<QPair<dev_t, ino_t>> stuck;
    UniqueFd current = std::move(top);
    for (;;) {
        std::optional<QByteArray> subfolder;
        struct stat subfolderStatus {};
        {
            UniqueFd reading(::openat(current.get(), ".", folderFlags));
            DIR *directory = reading.isValid() ? ::fdopendir(reading.get()) : nullptr;
            if (directory) {
                (void)reading.release();
                while (const dirent *entry = ::readdir(directory)) {
                    const char *name = entry->d_name;
                    if (::strcmp(name, ".") == 0 || ::strcmp(name, "..") == 0)
                        continue;
                    if (::unlinkat(current.get(), name, 0) == 0 || errno != EISDIR)
                        continue;
                    struct stat status;
                    if (::fstatat(current.get(), name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISDIR(status.st_mode) && !stuck.contains({status.st_dev, status.st_ino})) {
                        subfolder = QByteArray(name);
                        subfolderStatus = status;
                        break;
                    }
                }
                ::closedir(directory);
            }
        }
        if (subfolder) {
            UniqueFd inner(::openat(current.get(), subfolder->constData(), folderFlags));
            struct stat above;
            if (!inner.isValid() || ::fstat(current.get(), &above) != 0) {
                stuck.insert({subfolderStatus.st_dev, subfolderStatus.st_ino});
                continue;
            }
            levels.append({*subfolder, above, subfolderStatus});
            current = std::move(inner);
            continue;
        }
        if (levels.isEmpty())
            return;
        const Level level = levels.takeLast();
        UniqueFd parent(::openat(current.get(), "..", folderFlags));
        if (!parent.isValid() || !isSameFolder(parent.get(), level.above))
            return; // moved away under us: stop rather than remove anything elsewhere
        current = std::move(parent);
        if (::unlinkat(current.get(), level.name.constData(), AT_REMOVEDIR) != 0)
            stuck.insert({level.self.st_dev, level.self.st_ino});
    }
}

} // namespace

Expected<QString, FileError> ProjectPackageService::createImportFolder(const QString &temporaryFolder)
{
    const QString path =
        temporaryFolder + QStringLiteral("/Vellumcraft-Import-") + UuidText::format(UuidText::generate());
    // Owner only: the folder holds every prompt of the package while the import runs. mkdir fails
    // when the name is taken, so nobody else's folder is ever used. The message names the folder
    // the user knows, not the import folder's own name.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return unexpected(FileError::fromErrno(
            QStringLiteral("Could not create the import folder in %1").arg(temporaryFolder), errno));
    return path;
}

Expected<void, PackageFailure> ProjectPackageService::unzipPackage(const QString &packagePath,
                                                                   const QString &destination,
                                                                   const PackageLimits &limits,
                                                                   const CancellationToken &cancellation)
{
    using namespace PackageLayout;
    auto reader = ZipArchiveReader::open(packagePath);
    if (!reader)
        return unexpected(openFailure(reader.error()));
    auto entries = reader->entries();
    if (!entries)
        return unexpected(PackageError::unzipFailed(entries.error()));
    if (entries->size() > limits.maximumEntries)
        return unexpected(tooLarge());

    const UniqueFd root(::open(QFile::encodeName(destination).constData(), folderFlags));
    if (!root.isValid())
        return unexpected(FileError::fromErrno(QStringLiteral("Could not open the import folder"), errno));

    quint64 budget = quint64(limits.maximumTotalBytes);
    for (const ZipEntry &entry : *entries) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        // The listing has checked all of this; the extraction does not rely on it having run.
        if (auto size = checkNameSize(entry.name, limits); !size)
            return unexpected(size.error());
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString name = decoder(entry.name);
        if (decoder.hasError())
            return unexpected(unsafePath(name));
        if (auto checked = checkEntry(entry, name); !checked)
            return unexpected(checked.error());
        if (usesDocumentAsFolder(entry))
            return unexpected(unexpectedFile(name));

        // "." and empty components name nothing: "projects//a/./project.json" is
        // "projects/a/project.json".
        QList<QByteArray> components;
        for (const QByteArray &component : entry.name.split('/')) {
            if (!component.isEmpty() && component != ".")
                components.append(component);
        }
        if (components.isEmpty())
            return unexpected(unsafePath(name));
        const bool isFolder = entry.type == ZipEntryType::folder;

        UniqueFd parent(::dup(root.get()));
        const qsizetype parents = isFolder ? components.size() : components.size() - 1;
        for (qsizetype i = 0; i < parents; ++i) {
            auto folder = enterFolder(parent, components.at(i), name);
            if (!folder)
                return unexpected(folder.error());
            parent = std::move(*folder);
        }
        if (isFolder)
            continue;

        // O_EXCL: a path an earlier entry wrote (under another spelling) is never written over.
        const UniqueFd file(::openat(parent.get(), components.last().constData(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file.isValid()) {
            if (errno == EEXIST)
                return unexpected(duplicateEntry(name));
            return unexpected(
                FileError::fromErrno(QStringLiteral("Could not create %1").arg(shownName(name)), errno));
        }
        quint64 limit = qMin(entry.size, budget);
        if (isDocument(name))
            limit = qMin(limit, quint64(limits.maximumDocumentBytes));
        quint64 written = 0;
        int writeError = 0;
        bool cancelled = false;
        auto read = reader->read(entry.index, limit, [&](QByteArrayView bytes) {
            if (cancellation.isCancelled()) {
                cancelled = true;
                return false;
            }
            if (!DescriptorWriting::writeAll(file.get(), bytes)) {
                writeError = errno;
                return false;
            }
            written += quint64(bytes.size());
            return true;
        });
        if (!read) {
            switch (read.error().kind) {
            case ZipArchiveReader::ReadError::Kind::archive:
                return unexpected(PackageError::unzipFailed(read.error().text));
            case ZipArchiveReader::ReadError::Kind::limitExceeded:
                return unexpected(tooLarge());
            case ZipArchiveReader::ReadError::Kind::sinkFailed:
                break;
            }
            if (cancelled)
                return unexpected(CancellationError());
            return unexpected(
                FileError::fromErrno(QStringLiteral("Could not write %1").arg(shownName(name)), writeError));
        }
        budget -= written;
    }
    return {};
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
