#pragma once

#include <QByteArrayView>
#include <QString>
#include <QUuid>

#include <optional>

// Identifiers as stored and exchanged: 36 upper-case characters, no braces. Parsing is strict
// (QUuid's own parser accepts braces and other forms, and turns garbage into the nil id).
namespace UuidText {

QString format(const QUuid &id);
// Exactly 36 characters, hyphens at 8, 13, 18 and 23, hex digits of either case elsewhere.
std::optional<QUuid> parse(QStringView text);
// The same, read from UTF-8 bytes (as a database hands them over) without decoding them first.
std::optional<QUuid> parseUtf8(QByteArrayView text);
// A new random identifier.
QUuid generate();

} // namespace UuidText
