/*
 * Works out where a file chooser opens and which name patterns it offers, without showing a
 * dialog. startingFolder falls back to the home folder when resolveStartingDirectory finds
 * nothing, and nameFilters gets its extensions from FileTypeIdentifier. Nothing is kept between
 * calls.
 */
#include "Utilities/FileSelectionPanel.h"

#include "Utilities/FileTypeIdentifier.h"
#include "Utilities/UserAccount.h"

#include <QDir>
#include <QFileInfo>

std::optional<QString>
FileSelectionPanel::resolveStartingDirectory(const std::optional<QString> &startingDirectory)
{
    if (!startingDirectory || startingDirectory->isEmpty())
        return std::nullopt;
    const QFileInfo info(UserAccount::expandTilde(*startingDirectory));
    if (info.isDir())
        return QDir::cleanPath(info.absoluteFilePath());
    // Reached only by something that is no folder: "/data/a.zip" gives "/data".
    if (info.exists())
        return QDir::cleanPath(info.absolutePath());
    return std::nullopt;
}

QString FileSelectionPanel::startingFolder(const std::optional<QString> &startingDirectory)
{
    return resolveStartingDirectory(startingDirectory).value_or(UserAccount::homeFolder());
}

QStringList FileSelectionPanel::nameFilters(const std::optional<QStringList> &allowedContentTypes)
{
    QStringList patterns;
    if (!allowedContentTypes)
        return patterns;
    for (const QString &type : *allowedContentTypes) {
        const QStringList extensions = FileTypeIdentifier::extensionsOf(type);
        for (const QString &extension : extensions) {
            const QString pattern = QStringLiteral("*.") + extension;
            // Keeps the first of repeated patterns, so a type listed twice adds nothing.
            if (!patterns.contains(pattern))
                patterns.append(pattern);
        }
    }
    return patterns;
}
