#include "Utilities/UnfinishedExport.h"

#include "Utilities/AppLog.h"
#include "Utilities/DataFolder.h"
#include "Utilities/DescriptorWriting.h"
#include "Utilities/UuidText.h"
#include "Utilities/linux/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A note holds one absolute path.
constexpr qsizetype longestNote = 16 * 1024;

QString notesLocation(const QString &notesFolder)
{
    if (!notesFolder.isEmpty())
        return notesFolder;
    auto folder = DataFolder::subfolder(QString::fromLatin1(UnfinishedExport::notesFolderName));
    if (!folder) {
        AppLog::error(AppLog::storage(), "No folder for notes of unfinished exports: %1",
                      folder.error().description());
        return {};
    }
    return *folder;
}

bool isRegularFile(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes `path` when it is a regular file; true when it did.
bool removeFile(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    return isRegularFile(encoded) && ::unlink(encoded.constData()) == 0;
}

// The files an export noted as `id` may have left: its temporary archive and the archive library's
// temporaries beside it. Only a path of the export's own pattern is acted on, so a damaged or
// planted note removes nothing else.
QStringList removeExportFiles(const QString &temporaryPath, const QString &id)
{
    const QFileInfo temporary(temporaryPath);
    const QString name = temporary.fileName();
    if (!temporary.isAbsolute() || !name.startsWith(u'.') ||
        !name.endsWith(u'.' + id + QStringLiteral(".part")))
        return {};
    QStringList removed;
    if (removeFile(temporaryPath))
        removed.append(temporaryPath);
    const QDir folder = temporary.absoluteDir();
    const QStringList siblings =
        folder.entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &sibling : siblings) {
        if (removeFile(folder.filePath(sibling)))
            removed.append(folder.filePath(sibling));
    }
    return removed;
}

} // namespace

UnfinishedExport::UnfinishedExport(const QString &temporaryPath, const QString &id,
                                   const QString &notesFolder)
{
    const QString folder = notesLocation(notesFolder);
    if (folder.isEmpty())
        return;
    const QString note = QDir(folder).filePath(id);
    const QByteArray encoded = QFile::encodeName(note);
    UniqueFd fd(::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Locked before a byte is in it: a start that finds it empty and unlocked removes only the note.
    if (!fd.isValid() || ::flock(fd.get(), LOCK_EX) != 0 ||
        !DescriptorWriting::writeAll(fd.get(), QFile::encodeName(temporaryPath))) {
        AppLog::error(AppLog::storage(), "Could not note the unfinished export %1 in %2: %3", temporaryPath,
                      folder, qt_error_string(errno));
        if (fd.isValid())
            ::unlink(encoded.constData());
        return;
    }
    m_note = note;
    m_descriptor = fd.release();
}

UnfinishedExport::~UnfinishedExport()
{
    if (m_descriptor < 0)
        return;
    // Removed while still locked, so that no start acts on it in between.
    ::unlink(QFile::encodeName(m_note).constData());
    ::close(m_descriptor);
}

QStringList UnfinishedExport::removeLeftovers(const QString &notesFolder)
{
    const QString folder = notesLocation(notesFolder);
    if (folder.isEmpty())
        return {};
    QStringList removed;
    const QStringList notes = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &id : notes) {
        if (!UuidText::parse(id))
            continue;
        const QByteArray note = QFile::encodeName(QDir(folder).filePath(id));
        UniqueFd fd(::open(note.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A lock that is held belongs to an export that still runs, here or in another copy.
        if (!fd.isValid() || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        QByteArray path;
        char buffer[4096];
        for (;;) {
            const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0 || path.size() > longestNote)
                break;
            path.append(buffer, count);
        }
        if (!path.isEmpty() && path.size() <= longestNote) {
            const QStringList files = removeExportFiles(QFile::decodeName(path), id);
            for (const QString &file : files)
                AppLog::info(AppLog::storage(), "Removed %1, left by an export that did not finish.", file);
            removed += files;
        }
        ::unlink(note.constData());
    }
    return removed;
}
