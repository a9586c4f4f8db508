#include "Utilities/FolderCreation.h"

#include "Utilities/WrittenFiles.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/stat.h>

namespace FolderCreation {

namespace {

bool isFolder(const QByteArray &path)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

Expected<void, FileError> makePath(const QString &path, unsigned mode)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const auto what = [&] { return QStringLiteral("Could not create the folder %1").arg(clean); };
    // Each component in turn, so that the failing one gives its own reason and each one made is
    // recorded.
    qsizetype next = 1;
    while (next <= clean.size()) {
        qsizetype end = clean.indexOf(QLatin1Char('/'), next);
        if (end < 0)
            end = clean.size();
        const QString prefix = clean.left(end);
        const QByteArray encoded = QFile::encodeName(prefix);
        next = end + 1;
        if (isFolder(encoded))
            continue;
        if (::mkdir(encoded.constData(), mode_t(mode)) == 0) {
            WrittenFiles::recordFolder(prefix);
            continue;
        }
        const int code = errno;
        if (code == EEXIST && isFolder(encoded))
            continue; // made by someone else in the meantime
        return unexpected(FileError::fromErrno(what(), code == EEXIST ? ENOTDIR : code));
    }
    return {};
}

} // namespace FolderCreation
