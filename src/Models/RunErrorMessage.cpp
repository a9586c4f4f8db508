#include "Models/RunErrorMessage.h"

#include "Utilities/UnicodeText.h"

namespace RunErrorMessage {

Parts split(const QString &text)
{
    // A cut is known from the first maximumLength + 1 characters; only they are walked.
    if (text.size() <= maximumLength ||
        UnicodeText::graphemeSpan(text, maximumLength + 1).count <= maximumLength)
        return {text, std::nullopt};
    const qsizetype end = UnicodeText::graphemeSpan(text, maximumLength).end;
    return {text.first(end) + QChar(0x2026), text};
}

} // namespace RunErrorMessage
