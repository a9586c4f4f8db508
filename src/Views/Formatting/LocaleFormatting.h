#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// Locale-aware texts that Qt does not make the way the screens are described: percentages placed as
// the locale places its sign, a short month with its day in the locale's order, and short
// relative times. All follow the current default QLocale, also after it changes; the C locale is
// read as POSIX English. Safe on any thread.
namespace LocaleFormatting {

// The ICU name of the current default locale ("de_DE"; "en_US_POSIX" for C).
QByteArray icuLocaleName();

// An integer with the locale's digits and grouping.
QString integer(qint64 value);
// The fraction as a whole percentage (0.873 gives "87%" in English). Not-a-number and infinite
// fractions read as 0.
QString percent(double fraction);
// The month's short name and the day of the month, in the locale's order ("Apr 14").
QString monthDay(const QDate &date);
// How long ago (or how far ahead) `date` lies from `now`, in the short units style ("5 min. ago"),
// counted in the largest whole unit among years, months, weeks, days, hours, minutes and seconds.
// Less than five seconds either way reads "now".
QString relativeTime(const QDateTime &date, const QDateTime &now);

} // namespace LocaleFormatting
