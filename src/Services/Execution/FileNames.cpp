/*
 * Works on the text of "/"-separated paths alone and never asks whether a file exists; only a
 * relative path needs outside help, the process's current folder.
 */
#include "Services/Execution/FileNames.h"

#include <QDir>

namespace FileNames {

Split splitExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == fileName.size() - 1)
        return Split{fileName, QString()};
    return Split{fileName.left(dot), fileName.mid(dot + 1)};
}

QString containingFolder(const QString &path)
{
    QString absolute = path.startsWith(QLatin1Char('/')) ? path : join(QDir::currentPath(), path);
    // Stops at one character so that "/" itself survives.
    while (absolute.size() > 1 && absolute.endsWith(QLatin1Char('/')))
        absolute.chop(1);
    const qsizetype slash = absolute.lastIndexOf(QLatin1Char('/'));
    // For "/a" the slash is at 0, so the root is returned instead of an empty text.
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString join(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

} // namespace FileNames
