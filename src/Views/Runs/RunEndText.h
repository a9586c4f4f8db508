#pragma once

#include "Models/Run.h"

#include <QString>

// What the screens that follow a run say once it has ended: the same words in the prompt editor
// and in the command bar.
namespace RunEndText {

// The error text of a run that ended without success: its own message (even an empty one), else
// "Run " + the status's raw value + ".".
QString errorText(const Run &run);
// "Run " + the status's label in lower case ("Run timed out", "Run stopped").
QString finalAnnouncement(RunStatus status);
// A followed run that is neither in flight nor stored any more.
inline QString notFoundMessage()
{
    return QStringLiteral("Run could not be found.");
}

} // namespace RunEndText
