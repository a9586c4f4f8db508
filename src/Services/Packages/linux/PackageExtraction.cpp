/*
 * Unpacks a package archive into an existing folder and stops at the first entry that breaks a
 * rule. The entries are listed and counted first; then each name is checked, split into components
 * and walked down from the destination's descriptor, with enterFolder making folders on the way,
 * and a file's bytes stream from the reader into a newly created file. The byte budget and the
 * folder count run across the entries, so those limits hold for the package as a whole. What was
 * unpacked before a failure stays in the destination.
 */
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/UuidText.h"
#include "Utilities/linux/UniqueFd.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_NOFOLLOW makes a link fail to open instead of leading elsewhere, and O_DIRECTORY turns a file
// in a folder's place into ENOTDIR, which enterFolder relies on.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The folder `component` inside `parent`, made when missing (and then counted in `made`). A file
// already there means two entries claim the same path.
Expected<UniqueFd, PackageFailure> enterFolder(const UniqueFd &parent, const QByteArray &component,
                                               const QString &entryName, qint64 &made)
{
    // Making first and accepting EEXIST tells new folders from old: after "a/b/c.txt" has made
    // two, "a/b/d.txt" adds none to the count. EEXIST also comes back for a file or a link, so the
    // open below decides what is really there.
    if (::mkdirat(parent.get(), component.constData(), 0700) == 0)
        ++made;
    else if (errno != EEXIST)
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

} // namespace

Expected<void, PackageFailure> ProjectPackageService::unzipPackage(const QString &packagePath,
                                                                   const QString &destination,
                                                                   const PackageLimits &limits,
                                                                   const CancellationToken &cancellation,
                                                                   const PackageProgressReport &progress)
{
    using namespace PackageLayout;
    auto reader = ZipArchiveReader::open(packagePath);
    if (!reader)
        return unexpected(openFailure(reader.error()));
    auto entries = reader->entries();
    if (!entries)
        return unexpected(PackageError::unzipFailed(entries.error()));
    if (entries->size() > limits.maximumEntries)
        return unexpected(tooManyEntries(limits.maximumEntries));

    const UniqueFd root(::open(QFile::encodeName(destination).constData(), folderFlags));
    if (!root.isValid())
        return unexpected(FileError::fromErrno(QStringLiteral("Could not open the import folder"), errno));

    quint64 budget = quint64(limits.maximumTotalBytes);
    qint64 folders = 0;
    // Counted before anything is unpacked, because the folder allowance depends on the number of
    // files.
    const qint64 files = fileCount(*entries);
    const qint64 folderLimit = limits.folderLimit(files);
    qint64 done = 0;
    for (const ZipEntry &entry : *entries) {
        if (cancellation.isCancelled())
            return unexpected(CancellationError());
        // The count is of the entries before this one, so it runs from 0 to one less than the
        // total.
        if (progress)
            progress({PackageProgress::Step::unpacking, done++, entries->size()});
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
        // "projects/a/project.json". A name too long for the file system is stored shorter.
        QList<QByteArray> components;
        for (const QByteArray &component : entry.name.split('/')) {
            if (!component.isEmpty() && component != ".")
                components.append(storedComponent(component));
        }
        if (components.isEmpty())
            return unexpected(unsafePath(name));
        const bool isFolder = entry.type == ZipEntryType::folder;

        // A duplicate, so that parent can be replaced on the way down while root stays open for
        // the next entry.
        UniqueFd parent(::dup(root.get()));
        // For the folder "a/b/" both components are entered; for the file "a/b.txt" only "a" is,
        // and the last component is left to be created below.
        const qsizetype parents = isFolder ? components.size() : components.size() - 1;
        for (qsizetype i = 0; i < parents; ++i) {
            auto folder = enterFolder(parent, components.at(i), name, folders);
            if (!folder)
                return unexpected(folder.error());
            parent = std::move(*folder);
            if (folders > folderLimit)
                return unexpected(tooManyFolders(folderLimit));
            // A folder that is only implied by a file's path has no entry of its own, so the check
            // on the list's size misses it. With maximumEntries at 10 and 8 files, the third
            // folder made is refused, as 8 + 3 is 11.
            if (files + folders > limits.maximumEntries)
                return unexpected(tooManyEntries(limits.maximumEntries));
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
        // With 50 bytes declared and 30 left in the budget, the limit is 30; a document may be
        // held lower still.
        quint64 limit = qMin(entry.size, budget);
        if (isDocument(name))
            limit = qMin(limit, quint64(limits.maximumDocumentBytes));
        quint64 written = 0;
        int writeError = 0;
        bool cancelled = false;
        // The sink answers false for a cancellation and for a failed write alike; cancelled and
        // writeError tell them apart afterwards. errno is kept at once, before later calls can
        // change it.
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
            case ZipArchiveReader::ReadError::Kind::damaged:
                return unexpected(damaged());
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
        // Charged with the bytes written, not the declared size. limit never exceeds budget, so
        // this cannot wrap as long as read hands over no more than limit.
        budget -= written;
    }
    return {};
}
