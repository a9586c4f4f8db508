/*
 * Fails every start with the notConfigured error, which UpdateManager logs as information rather
 * than failure.
 */
#include "Services/Updates/UnconfiguredUpdater.h"

Expected<void, UpdateError> UnconfiguredUpdater::start()
{
    UpdateError error;
    error.domain = errorDomain();
    error.code = notConfigured;
    error.description = QStringLiteral("No update feed configured");
    return unexpected(std::move(error));
}
