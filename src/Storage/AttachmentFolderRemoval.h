#pragma once

#include <QString>
#include <QStringList>

// Removes the stored attachment files of deleted prompts. Runs only after the deleting write has
// committed, outside any database access; failures are ignored, since the rows are already gone.
namespace AttachmentFolderRemoval {

// For each prompt id text, in order: the folder named by the id inside the attachments folder is
// removed with everything in it. Only texts that are identifiers count, and the folder name is
// their canonical upper-case form, so no other path (nothing with a separator, no "..") is ever
// removed. Does nothing when the attachments folder cannot be had.
void removeFolders(const QStringList &promptIDTexts);
// The same under an explicit attachments folder.
void removeFolders(const QString &attachmentsFolder, const QStringList &promptIDTexts);

} // namespace AttachmentFolderRemoval
