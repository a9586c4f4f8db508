/*
 * Chooses the bytes that represent an artifact's content.
 */
#include "Models/RunArtifactResult.h"

std::optional<QByteArray> RunArtifactResult::content() const
{
    // Presence decides, not size: empty data still hides the text.
    if (data)
        return data;
    if (text)
        return text->toUtf8();
    return std::nullopt;
}
