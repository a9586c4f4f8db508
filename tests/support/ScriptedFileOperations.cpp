/*
 * Forwards file operations to the system's implementation, after giving the scripted rules a
 * chance to fail them. Each operation that changes something passes through take(), which logs the
 * call and looks for a matching rule; a scripted failure returns before the disk is touched. A
 * move that succeeded can then have its destination overwritten with scripted bytes. One mutex
 * guards the rules, the damages and the log.
 */
#include "support/ScriptedFileOperations.h"

#include <QFile>
#include <QFileInfo>

// `times` counts down with each failure: 2 fails two matching calls and then lets them through, 0
// never fires, and a negative number never runs out.
void ScriptedFileOperations::failWhen(Operation operation, PathMatch match, int code, int times)
{
    QMutexLocker lock(&m_mutex);
    m_rules.append({operation, std::move(match), code, times});
}

void ScriptedFileOperations::damageAfterMove(PathMatch match, QByteArray bytes)
{
    QMutexLocker lock(&m_mutex);
    m_damages.append({std::move(match), std::move(bytes)});
}

// Compares the end of the whole path, not a full name: "b.txt" also matches "/x/ab.txt".
ScriptedFileOperations::PathMatch ScriptedFileOperations::endsWith(const QString &tail)
{
    return [tail](const QString &path) { return path.endsWith(tail); };
}

// Looks at the last path component only: "tmp" matches "/x/tmp1" but not "/tmp1/x".
ScriptedFileOperations::PathMatch ScriptedFileOperations::fileNameStartsWith(const QString &head)
{
    return [head](const QString &path) { return QFileInfo(path).fileName().startsWith(head); };
}

QStringList ScriptedFileOperations::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

std::optional<FileError> ScriptedFileOperations::take(Operation operation, const QString &path,
                                                      const QString &record)
{
    QMutexLocker lock(&m_mutex);
    // Logged before the rules are tried, so calls that fail by script appear in the log too.
    m_calls.append(record);
    for (Rule &rule : m_rules) {
        // The first live match wins and later rules keep their count. With two rules for one path,
        // of 1 and 2 times, the first call uses up the first rule, the next two the second, and
        // the fourth goes through. The match runs with the mutex held, so it must not call back
        // into this object.
        if (rule.operation != operation || rule.remaining == 0 || !rule.match(path))
            continue;
        if (rule.remaining > 0)
            --rule.remaining;
        return FileError::fromErrno(QStringLiteral("Scripted failure at %1").arg(path), rule.code);
    }
    return std::nullopt;
}

// Neither logged nor open to failure rules.
bool ScriptedFileOperations::exists(const QString &path)
{
    return FileOperations::system().exists(path);
}

Expected<void, FileError> ScriptedFileOperations::makeFolder(const QString &path)
{
    if (auto failure = take(Operation::makeFolder, path, QStringLiteral("makeFolder ") + path))
        return unexpected(std::move(*failure));
    return FileOperations::system().makeFolder(path);
}

// Failure rules and damages are both matched against the source path, never the destination.
Expected<void, FileError> ScriptedFileOperations::move(const QString &source, const QString &destination)
{
    if (auto failure =
            take(Operation::move, source, QStringLiteral("move %1 -> %2").arg(source, destination)))
        return unexpected(std::move(*failure));
    if (auto moved = FileOperations::system().move(source, destination); !moved)
        return moved;
    // take() released the mutex when it returned, so it can be locked again here; the system's
    // move ran without it.
    QMutexLocker lock(&m_mutex);
    // Every matching damage is applied in the order added, each truncating the file, so the last
    // one's bytes remain. as_const keeps the loop from detaching the list.
    for (const auto &[match, bytes] : std::as_const(m_damages)) {
        if (!match(source))
            continue;
        QFile file(destination);
        // The move has already happened by now, so after this error the file is at the
        // destination.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            return unexpected(FileError{QStringLiteral("Could not damage %1").arg(destination), 0});
    }
    return {};
}

Expected<void, FileError> ScriptedFileOperations::copyFile(const QString &source, const QString &destination)
{
    if (auto failure =
            take(Operation::copyFile, source, QStringLiteral("copyFile %1 -> %2").arg(source, destination)))
        return unexpected(std::move(*failure));
    return FileOperations::system().copyFile(source, destination);
}

Expected<void, FileError> ScriptedFileOperations::remove(const QString &path)
{
    if (auto failure = take(Operation::remove, path, QStringLiteral("remove ") + path))
        return unexpected(std::move(*failure));
    return FileOperations::system().remove(path);
}

Expected<void, FileError> ScriptedFileOperations::removeFolder(const QString &path)
{
    if (auto failure = take(Operation::removeFolder, path, QStringLiteral("removeFolder ") + path))
        return unexpected(std::move(*failure));
    return FileOperations::system().removeFolder(path);
}

// Logged under the shorter word "exclude", which is what a test finds in calls().
Expected<void, FileError> ScriptedFileOperations::setExcludedFromBackup(const QString &path)
{
    if (auto failure = take(Operation::exclude, path, QStringLiteral("exclude ") + path))
        return unexpected(std::move(*failure));
    return FileOperations::system().setExcludedFromBackup(path);
}
