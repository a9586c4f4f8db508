/*
 * Copies one regular file out of an unpacked package and returns its size and SHA-256. The path is
 * opened one component at a time, each through the descriptor of the folder before it, and the
 * item's type is then checked on the same descriptor the bytes are read from. Size and hash are
 * gathered as the pieces pass through the copy, so the file is not read a second time for them.
 */
#include "Services/Packages/PackageLayout.h"
#include "Services/Packages/ProjectPackageService.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/linux/UniqueFd.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A link met on the way is the package's problem, not the file system's.
PackageFailure openFailure(const QString &relativePath, int code)
{
    // O_NOFOLLOW reports a link as ELOOP when O_DIRECTORY is not given, as for the last component.
    if (code == ELOOP)
        return PackageLayout::symbolicLink();
    return FileError::fromErrno(
        QStringLiteral("Could not open %1 in the package").arg(PackageLayout::shownName(relativePath)), code);
}

} // namespace

Expected<ProjectPackageService::CopiedFile, PackageFailure>
ProjectPackageService::copyPackageFile(const QString &root, const QString &relativePath,
                                       const QString &destination, const CancellationToken &cancellation)
{
    // Component by component without following a link: the tree was checked after unpacking, but
    // the copy does not rely on that. O_NONBLOCK: opening a FIFO must not wait for a writer.
    UniqueFd current(
        ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!current.isValid())
        return unexpected(openFailure(relativePath, errno));
    const QList<QByteArray> components = QFile::encodeName(relativePath).split('/');
    for (qsizetype i = 0; i < components.size(); ++i) {
        // Where the extraction put it.
        const QByteArray component = PackageLayout::storedComponent(components.at(i));
        // Refused here, where the extraction skips empty and "." components: "a//b" fails even if
        // "a/b" exists.
        if (component.isEmpty() || component == "." || component == "..")
            return unexpected(PackageLayout::unsafePath(relativePath));
        const bool last = i == components.size() - 1;
        const int flags = last ? O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC
                               : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        UniqueFd next(::openat(current.get(), component.constData(), flags));
        if (!next.isValid()) {
            // O_DIRECTORY reports a link to a folder as ENOTDIR.
            const int code = errno;
            // errno is saved first because fstatat may overwrite it. This look only chooses the
            // failure to report; the open is not tried again.
            struct stat item;
            if (::fstatat(current.get(), component.constData(), &item, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(item.st_mode))
                return unexpected(PackageLayout::symbolicLink());
            return unexpected(openFailure(relativePath, code));
        }
        current = std::move(next);
    }
    struct stat status;
    if (::fstat(current.get(), &status) != 0)
        return unexpected(openFailure(relativePath, errno));
    // A folder as the last component opens without error, since O_DIRECTORY is not asked for
    // there, and so does a FIFO; both end here. Checking the open descriptor rather than the name
    // means the item checked is the item copied.
    if (!S_ISREG(status.st_mode))
        return unexpected(PackageLayout::unsupportedItem());

    if (cancellation.isCancelled())
        return unexpected(CancellationError());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    auto copied = DescriptorWriting::copyToNewFile(current.get(), QFile::encodeName(destination),
                                                   [&](QByteArrayView piece) {
                                                       // The piece is hashed and counted before
                                                       // cancellation is asked. The callback answers false
                                                       // only on cancellation, which is why Step::stopped
                                                       // becomes a CancellationError below.
                                                       hash.addData(piece);
                                                       total += piece.size();
                                                       return !cancellation.isCancelled();
                                                   });
    if (!copied) {
        using Step = DescriptorWriting::CopyFailure::Step;
        const DescriptorWriting::CopyFailure failure = copied.error();
        switch (failure.step) {
        case Step::create:
            return unexpected(
                FileError::fromErrno(QStringLiteral("Could not create %1").arg(destination), failure.code));
        case Step::read:
            return unexpected(FileError::fromErrno(QStringLiteral("Could not read %1 in the package")
                                                       .arg(PackageLayout::shownName(relativePath)),
                                                   failure.code));
        case Step::write:
            return unexpected(
                FileError::fromErrno(QStringLiteral("Could not write %1").arg(destination), failure.code));
        case Step::stopped:
            break;
        }
        return unexpected(CancellationError());
    }
    // The hash is given as 64 lowercase hex digits; an empty file gives a total of 0 and the hash
    // of no bytes.
    return CopiedFile{total, QString::fromLatin1(hash.result().toHex())};
}
