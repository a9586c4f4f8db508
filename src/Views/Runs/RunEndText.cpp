/*
 * Turns an ended run, or its status alone, into a short sentence, working only from the arguments
 * and keeping no state.
 */
#include "Views/Runs/RunEndText.h"

#include "Models/RawEnum.h"

namespace RunEndText {

QString errorText(const Run &run)
{
    if (run.errorMessage)
        return *run.errorMessage;
    return QStringLiteral("Run ") + rawValue(run.status) + QLatin1Char('.');
}

QString finalAnnouncement(RunStatus status)
{
    return QStringLiteral("Run ") + label(status).toLower();
}

} // namespace RunEndText
