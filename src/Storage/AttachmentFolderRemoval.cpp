/*
 * Deletes the entry named by each valid id directly under the attachments folder; the shorter
 * overload finds that folder and hands over to the other.
 */
#include "Storage/AttachmentFolderRemoval.h"

#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UuidText.h"

#include <QDir>
#include <QFileInfo>

namespace AttachmentFolderRemoval {

void removeFolders(const QStringList &promptIDTexts)
{
    auto folder = AttachmentsFolder::location();
    if (!folder)
        return;
    removeFolders(*folder, promptIDTexts);
}

void removeFolders(const QString &attachmentsFolder, const QStringList &promptIDTexts)
{
    const QDir root(attachmentsFolder);
    for (const QString &text : promptIDTexts) {
        const std::optional<QUuid> id = UuidText::parse(text);
        if (!id)
            continue;
        const QString path = root.filePath(UuidText::format(*id));
        const QFileInfo info(path);
        // Asked first because QFileInfo follows links: a link to a folder would pass isDir, and a
        // dangling one would fail exists and be left behind.
        if (info.isSymLink())
            QFile::remove(path); // the link itself, never what it points at
        else if (info.isDir())
            QDir(path).removeRecursively();
        else if (info.exists())
            QFile::remove(path);
    }
}

} // namespace AttachmentFolderRemoval
