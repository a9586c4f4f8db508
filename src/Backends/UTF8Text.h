#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Bytes read as UTF-8 without repair: QString::fromUtf8 would replace bad sequences silently, and
// the callers must tell an answer in another encoding apart from one that merely contains U+FFFD.
std::optional<QString> decodeUTF8Strictly(const QByteArray &bytes);

// A tool's output as QString::fromUtf8 reads it (bad sequences become U+FFFD, a leading byte-order
// mark is dropped), decoded into a buffer that a long output gets on large pages.
QString decodeToolOutput(const QByteArray &bytes);
