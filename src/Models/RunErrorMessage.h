#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The error message a run stores is the error, bounded: lists, cards, notifications and searches
// read it, and an index holds it. A longer text (a tool's whole stderr) is kept whole beside it,
// for the run's details, unless the run keeps it already as its output.
namespace RunErrorMessage {

// The most user-perceived characters an error message holds before its "…".
inline constexpr qsizetype maximumLength = 1000;

struct Parts {
    QString message;                 // the text itself when it fits, else its beginning and "…"
    std::optional<QString> fullText; // the whole text when the message had to be cut
};

// The cost follows the bound, not the text, apart from the whole text's copy.
Parts split(const QString &text);

// The message split makes of the text these UTF-8 bytes spell when it cuts it; none when the text
// fits. Only a beginning of the bytes is decoded and walked, however long the text.
std::optional<QString> cutMessage(QByteArrayView utf8);

} // namespace RunErrorMessage
