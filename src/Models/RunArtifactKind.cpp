/*
 * Gives each artifact kind its English label, separate from the raw name used in JSON.
 */
#include "Models/RunArtifactKind.h"

QString label(RunArtifactKind kind)
{
    switch (kind) {
    case RunArtifactKind::image:
        return QStringLiteral("Image");
    case RunArtifactKind::file:
        return QStringLiteral("File");
    case RunArtifactKind::logs:
        return QStringLiteral("Logs");
    case RunArtifactKind::citation:
        return QStringLiteral("Citation");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}
