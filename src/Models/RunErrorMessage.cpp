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

std::optional<QString> cutMessage(QByteArrayView utf8)
{
    // A boundary between two characters depends only on them and on what comes before, so the
    // cluster count of a prefix is exact for the clusters that start in it: once one more than the
    // bound starts there, the text is cut where split cuts it. A prefix with fewer grows fourfold.
    for (qsizetype length = 4 * (maximumLength + 1);; length *= 4) {
        if (length >= utf8.size()) {
            Parts parts = split(QString::fromUtf8(utf8));
            return parts.fullText ? std::optional<QString>(std::move(parts.message)) : std::nullopt;
        }
        qsizetype end = length;
        // Never inside a character's bytes.
        while (end > 0 && (quint8(utf8[end]) & 0xC0) == 0x80)
            --end;
        const QString prefix = QString::fromUtf8(utf8.first(end));
        if (UnicodeText::graphemeSpan(prefix, maximumLength + 1).count > maximumLength)
            return prefix.first(UnicodeText::graphemeSpan(prefix, maximumLength).end) + QChar(0x2026);
    }
}

} // namespace RunErrorMessage
