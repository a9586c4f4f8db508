/*
 * Turns image bytes into new files in a private folder under the user's cache folder. A write
 * first makes or checks both folder levels, then joins a fresh ID and a suffix into a name and
 * creates the file; a step that fails ends the write with no path. PNG encoding is separate and
 * works in memory only, so a caller holding a decoded image encodes it first and then writes the
 * result.
 */
#include "Views/RunInputs/DropFiles.h"

#include "Services/Execution/FileWriting.h"
#include "Utilities/AppLog.h"
#include "Utilities/OwnerOnlyAccess.h"
#include "Utilities/UuidText.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace DropFiles {

namespace {

QString appFolderPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/Vellumcraft");
}

// Both levels are ours to make, so both are checked: a link at either could lead elsewhere.
bool ensureFolder()
{
    // With an empty cache location the path would become "/Vellumcraft", at the root of the file
    // system, so this is ruled out before any folder is made.
    if (QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).isEmpty()) {
        AppLog::error(AppLog::shell(), "Drops: no drop file written: there is no cache folder");
        return false;
    }
    // Parent first: the inner folder is only made once the outer one has passed.
    for (const QString &folder : {appFolderPath(), folderPath()}) {
        if (auto made = OwnerOnlyAccess::ensurePrivateFolder(folder); !made) {
            AppLog::error(AppLog::shell(), "Drops: no drop file written: %1", made.error().message);
            return false;
        }
    }
    return true;
}

QString extensionFor(const QString &mimeType, const QString &fallback)
{
    // A type name the MIME database does not know gives an invalid type and so the fallback.
    const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    const QString suffix = type.isValid() ? type.preferredSuffix() : QString();
    return suffix.isEmpty() ? fallback : suffix;
}

} // namespace

QString folderPath()
{
    return appFolderPath() + QStringLiteral("/Drops");
}

std::optional<QString> write(const QByteArray &bytes, const QString &mimeType,
                             const QString &fallbackExtension)
{
    if (!ensureFolder())
        return std::nullopt;
    const QString path =
        QDir(folderPath())
            .filePath(QStringLiteral("dropped-item-") + UuidText::format(UuidText::generate()) +
                      QLatin1Char('.') + extensionFor(mimeType, fallbackExtension));
    if (!FileWriting::createNew(path, bytes, 0600))
        return std::nullopt;
    return path;
}

std::optional<QByteArray> pngData(const QImage &image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return std::nullopt;
    return bytes;
}

} // namespace DropFiles
