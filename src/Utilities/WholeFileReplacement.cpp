/*
 * Writes the bytes in a loop to a QSaveFile, commits it and only then records the path.
 */
#include "Utilities/WholeFileReplacement.h"

#include "Utilities/WrittenFiles.h"

#include <QSaveFile>

namespace WholeFileReplacement {

Expected<void, QString> replace(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return unexpected(file.errorString());
    qint64 written = 0;
    while (written < bytes.size()) {
        const qint64 step = file.write(bytes.constData() + written, bytes.size() - written);
        if (step <= 0) {
            // Read before the cancelling, so that the reason is the one the failed write left.
            const QString reason = file.errorString();
            file.cancelWriting();
            return unexpected(reason.isEmpty() ? QStringLiteral("the file could not be written whole")
                                               : reason);
        }
        written += step;
    }
    if (!file.commit())
        return unexpected(file.errorString());
    // Recorded after the commit: before it, the path would still lead to the old file's status.
    WrittenFiles::record(path);
    return {};
}

} // namespace WholeFileReplacement
