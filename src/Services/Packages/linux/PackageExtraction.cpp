#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/UniqueFd.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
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
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not create the folder for %1").arg(entryName), errno));
    UniqueFd folder(::openat(parent.get(), component.constData(), folderFlags));
    if (!folder.isValid()) {
        if (errno == ENOTDIR)
            return unexpected(PackageLayout::duplicateEntry(entryName));
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not open the folder for %1").arg(entryName), errno));
    }
    return folder;
}

} // namespace

Expected<QString, FileError> ProjectPackageService::createImportFolder(const QString &temporaryFolder)
{
    const QString path =
        temporaryFolder + QStringLiteral("/Vellumcraft-Import-") + UuidText::format(UuidText::generate());
    // Owner only: the folder holds every prompt of the package while the import runs. mkdir fails
    // when the name is taken, so nobody else's folder is ever used.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not create the import folder %1").arg(path), errno));
    return path;
}

Expected<void, PackageFailure> ProjectPackageService::unzipPackage(const QString &packagePath,
                                                                   const QString &destination,
                                                                   const PackageLimits &limits)
{
    using namespace PackageLayout;
    auto reader = ZipArchiveReader::open(packagePath);
    if (!reader)
        return unexpected(PackageError::unzipFailed(reader.error().text));
    auto entries = reader->entries();
    if (!entries)
        return unexpected(PackageError::unzipFailed(entries.error()));
    if (entries->size() > limits.maximumEntries)
        return unexpected(tooLarge());

    const UniqueFd root(::open(QFile::encodeName(destination).constData(), folderFlags));
    if (!root.isValid())
        return unexpected(
            FileError::fromErrno(QStringLiteral("Could not open the folder %1").arg(destination), errno));

    quint64 budget = quint64(limits.maximumTotalBytes);
    for (const ZipEntry &entry : *entries) {
        // The listing has checked all of this; the extraction does not rely on it having run.
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString name = decoder(entry.name);
        if (decoder.hasError())
            return unexpected(unsafePath(name));
        if (auto checked = checkEntry(entry, name); !checked)
            return unexpected(checked.error());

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
            return unexpected(FileError::fromErrno(QStringLiteral("Could not create %1").arg(name), errno));
        }
        quint64 limit = qMin(entry.size, budget);
        if (isDocument(name))
            limit = qMin(limit, quint64(limits.maximumDocumentBytes));
        quint64 written = 0;
        int writeError = 0;
        auto read = reader->read(entry.index, limit, [&](QByteArrayView bytes) {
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
            return unexpected(
                FileError::fromErrno(QStringLiteral("Could not write %1").arg(name), writeError));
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
    // removeRecursively removes a link to a folder without entering it.
    if (S_ISDIR(status.st_mode))
        (void)QDir(path).removeRecursively();
    else
        (void)::unlink(native.constData());
}
