#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How a record writes its dates into JSON. The caller chooses: run snapshots use whole-second
// ISO 8601; round trips that must give back an equal value use the form with milliseconds.
enum class JsonDateForm {
    iso8601,       // "2026-04-25T08:30:00Z" (UTC, no fraction)
    iso8601Millis, // "2026-04-25T08:30:00.250Z" (UTC, milliseconds)
};

namespace JsonDate {

QString format(const QDateTime &date, JsonDateForm form);
// Accepts exactly the chosen form; anything else gives nothing.
std::optional<QDateTime> parse(const QString &text, JsonDateForm form);

} // namespace JsonDate
