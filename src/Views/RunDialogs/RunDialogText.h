#pragma once

#include <QString>

class QVBoxLayout;

// The heading the run's questions share, as the desktop's message boxes show theirs: the message
// in bold, the informative text in the body size below it.
namespace RunDialogText {

// Adds both labels (objectNames "messageText" and "informativeText") to `layout`.
void addHeading(QVBoxLayout *layout, const QString &message, const QString &informative);

} // namespace RunDialogText
