/*
 * Turns numbers, dates and time distances into text for the application's default locale: integers
 * through Qt, the rest through ICU's C interface. Each ICU function takes its formatter from a
 * per-thread cache keyed by icuLocaleName, then writes through icuText, which owns the buffer and
 * the error check. If no formatter can be made, percent and monthDay fall back to Qt, while
 * relativeTime returns an empty string.
 */
#include "Views/Formatting/LocaleFormatting.h"

#include <QLocale>

#include <unicode/udat.h>
#include <unicode/udatpg.h>
#include <unicode/unum.h>
#include <unicode/ureldatefmt.h>

#include <cmath>
#include <memory>

namespace {

// This and the two closers below let unique_ptr release ICU objects, which must go through their
// own close functions rather than delete.
struct NumberFormatClose {
    void operator()(UNumberFormat *format) const { unum_close(format); }
};
struct DateFormatClose {
    void operator()(UDateFormat *format) const { udat_close(format); }
};
struct RelativeFormatClose {
    void operator()(URelativeDateTimeFormatter *format) const { ureldatefmt_close(format); }
};

// One formatter per thread for the locale it was made for, made again when the locale changes.
template <class Format, class Close> struct CachedFormat {
    QByteArray locale;
    std::unique_ptr<Format, Close> format;

    // Returns a pointer the cache still owns, valid until a later call replaces the formatter.
    // When `make` fails the stored pointer is null, so the next call tries again.
    template <class Make> Format *get(Make &&make)
    {
        const QByteArray current = LocaleFormatting::icuLocaleName();
        if (!format || locale != current) {
            format.reset(make(current.constData()));
            locale = current;
        }
        return format.get();
    }
};

QString fromUChars(const UChar *text, int32_t length)
{
    // Both types are 16-bit UTF-16 units. QString copies them, so the result outlives the caller's
    // stack buffer.
    return QString(reinterpret_cast<const QChar *>(text), length);
}

template <class Write> QString icuText(Write &&write)
{
    UChar buffer[256];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = write(buffer, int32_t(std::size(buffer)), &status);
    // A text that overflows the buffer is reported as a failure and gives an empty string, not a
    // cut one. Exactly 256 units still pass: the missing terminator is only a warning, and the
    // length is given explicitly.
    if (U_FAILURE(status) || length > int32_t(std::size(buffer)))
        return {};
    return fromUChars(buffer, length);
}

} // namespace

namespace LocaleFormatting {

QByteArray icuLocaleName()
{
    const QLocale locale;
    // Qt's C locale has no language and region to pass on, so ICU gets its POSIX locale; others go
    // by names such as "de_DE".
    if (locale.language() == QLocale::C)
        return QByteArrayLiteral("en_US_POSIX");
    return locale.name().toLatin1();
}

QString integer(qint64 value)
{
    return QLocale().toString(value);
}

QString percent(double fraction)
{
    // NaN and the infinities read as zero percent.
    if (!std::isfinite(fraction))
        fraction = 0;
    thread_local CachedFormat<UNumberFormat, NumberFormatClose> cache;
    UNumberFormat *format = cache.get([](const char *locale) {
        UErrorCode status = U_ZERO_ERROR;
        UNumberFormat *made = unum_open(UNUM_PERCENT, nullptr, 0, locale, nullptr, &status);
        if (U_FAILURE(status)) {
            unum_close(made);
            return static_cast<UNumberFormat *>(nullptr);
        }
        unum_setAttribute(made, UNUM_MAX_FRACTION_DIGITS, 0);
        return made;
    });
    // Rounds to a whole percent as well: 0.256 becomes "26%", without the locale's own sign or
    // spacing.
    if (!format)
        return QString::number(std::llround(fraction * 100)) + QLatin1Char('%');
    return icuText([&](UChar *buffer, int32_t capacity, UErrorCode *status) {
        return unum_formatDouble(format, fraction, buffer, capacity, nullptr, status);
    });
}

QString monthDay(const QDate &date)
{
    if (!date.isValid())
        return {};
    thread_local CachedFormat<UDateFormat, DateFormatClose> cache;
    UDateFormat *format = cache.get([](const char *locale) {
        UErrorCode status = U_ZERO_ERROR;
        UDateTimePatternGenerator *generator = udatpg_open(locale, &status);
        UChar pattern[64];
        // Names the fields wanted, an abbreviated month and a day; their order and punctuation
        // come from the locale's best pattern.
        static const UChar skeleton[] = {u'M', u'M', u'M', u'd'};
        const int32_t length = udatpg_getBestPattern(generator, skeleton, 4, pattern, 64, &status);
        udatpg_close(generator);
        // One check covers both calls, since ICU functions do nothing once the status holds a
        // failure.
        if (U_FAILURE(status))
            return static_cast<UDateFormat *>(nullptr);
        // The day is formatted as the calendar date it is, whatever the zone: noon UTC of it.
        static const UChar utc[] = {u'U', u'T', u'C'};
        UDateFormat *made = udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, utc, 3, pattern, length, &status);
        if (U_FAILURE(status)) {
            udat_close(made);
            return static_cast<UDateFormat *>(nullptr);
        }
        return made;
    });
    if (!format)
        return QLocale().toString(date, QStringLiteral("MMM d"));
    // ICU counts time as a double of milliseconds since the epoch, the same origin as Qt's.
    const UDate moment = UDate(QDateTime(date, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
    return icuText([&](UChar *buffer, int32_t capacity, UErrorCode *status) {
        return udat_format(format, moment, buffer, capacity, nullptr, status);
    });
}

QString relativeTime(const QDateTime &date, const QDateTime &now)
{
    constexpr qint64 nowSeconds = 5;
    // Negative for the past, positive for the future; the sign stays in the amount and picks the
    // wording.
    const qint64 seconds = now.secsTo(date);
    const qint64 distance = seconds < 0 ? -seconds : seconds;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double amount = double(seconds);
    // Each larger unit that fits overrides the one before, and division drops the remainder toward
    // zero: -5400 s passes the minute and hour tests and ends as -1 hour.
    if (distance >= 60) {
        unit = UDAT_REL_UNIT_MINUTE;
        amount = double(seconds / 60);
    }
    if (distance >= 3600) {
        unit = UDAT_REL_UNIT_HOUR;
        amount = double(seconds / 3600);
    }
    if (distance >= 86400) {
        unit = UDAT_REL_UNIT_DAY;
        amount = double(seconds / 86400);
    }
    if (distance >= 7 * 86400) {
        unit = UDAT_REL_UNIT_WEEK;
        amount = double(seconds / (7 * 86400));
    }
    // Months and years by the calendar, as a person counts them: whole months between the dates.
    const QDate from = now.toLocalTime().date();
    const QDate to = date.toLocalTime().date();
    // Counts month boundaries, then takes back a month not yet complete: 31 January to 1 March
    // gives 2, less 1 as day 1 is before 31. From 10 March back to 20 January gives -2, then -1.
    qint64 months = qint64(to.year() - from.year()) * 12 + (to.month() - from.month());
    if (seconds > 0 && to.day() < from.day())
        --months;
    else if (seconds < 0 && to.day() > from.day())
        ++months;
    // A whole calendar month overrides the weeks; below that they stay, so 28 days within one
    // month read as 4 weeks. From 12 months on, years take over: 14 months become 1 year.
    if (months != 0) {
        unit = UDAT_REL_UNIT_MONTH;
        amount = double(months);
        if (months / 12 != 0) {
            unit = UDAT_REL_UNIT_YEAR;
            amount = double(months / 12);
        }
    }
    thread_local CachedFormat<URelativeDateTimeFormatter, RelativeFormatClose> cache;
    URelativeDateTimeFormatter *format = cache.get([](const char *locale) {
        UErrorCode status = U_ZERO_ERROR;
        URelativeDateTimeFormatter *made =
            ureldatefmt_open(locale, nullptr, UDAT_STYLE_SHORT, UDISPCTX_CAPITALIZATION_NONE, &status);
        if (U_FAILURE(status)) {
            ureldatefmt_close(made);
            return static_cast<URelativeDateTimeFormatter *>(nullptr);
        }
        return made;
    });
    if (!format)
        return {};
    // A moment ago reads "now": a numeric zero reads as the future ("in 0 sec."), and clocks that
    // disagree by a second or two should not show a run as starting later.
    if (distance < nowSeconds) {
        return icuText([&](UChar *buffer, int32_t capacity, UErrorCode *status) {
            return ureldatefmt_format(format, 0.0, UDAT_REL_UNIT_SECOND, buffer, capacity, status);
        });
    }
    return icuText([&](UChar *buffer, int32_t capacity, UErrorCode *status) {
        // The numeric form keeps the count, as in "1 day ago", where the other call may say
        // "yesterday".
        return ureldatefmt_formatNumeric(format, amount, unit, buffer, capacity, status);
    });
}

} // namespace LocaleFormatting
