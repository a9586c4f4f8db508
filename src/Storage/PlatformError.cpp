/*
 * Prefers an error's own text, even an empty one, over the generic sentence.
 */
#include "Storage/PlatformError.h"

QString PlatformError::description() const
{
    if (localizedDescription)
        return *localizedDescription;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain).arg(code);
}
