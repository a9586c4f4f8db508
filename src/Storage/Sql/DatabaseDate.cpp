#include "Storage/Sql/DatabaseDate.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace DatabaseDate {

QString text(const QDateTime &date)
{
    // The C locale keeps digits ASCII whatever the user's locale.
    return QLocale::c().toString(date.toUTC(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

bool isStorable(const QDateTime &date)
{
    if (!date.isValid())
        return false;
    const int year = date.toUTC().date().year();
    return year >= 1 && year <= 9999;
}

namespace {

// A date read from a number, when it can be written back.
std::optional<QDateTime> storable(const QDateTime &date)
{
    if (!isStorable(date))
        return std::nullopt;
    return date;
}

char16_t unitAt(QStringView text, qsizetype position)
{
    return text[position].unicode();
}

// Every byte of a multi-byte UTF-8 sequence is above 0x7F, so it can never pass for a digit or a
// separator: reading bytes gives the same answers as reading the decoded text.
char16_t unitAt(QByteArrayView text, qsizetype position)
{
    return char16_t(static_cast<unsigned char>(text[position]));
}

// Reads exactly `count` ASCII digits at `position`.
template <class View> std::optional<int> digits(View text, qsizetype position, int count)
{
    if (position + count > text.size())
        return std::nullopt;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = unitAt(text, position + i);
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// yyyy-MM-dd[ HH:mm[:ss[.fraction]]]
template <class View> std::optional<QDateTime> parse(View s)
{
    const auto at = [&s](qsizetype position) { return unitAt(s, position); };
    const auto year = digits(s, 0, 4);
    const auto month = digits(s, 5, 2);
    const auto day = digits(s, 8, 2);
    if (!year || !month || !day || s.size() < 10 || at(4) != u'-' || at(7) != u'-')
        return std::nullopt;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    qsizetype position = 10;
    if (s.size() > position) {
        const auto h = digits(s, 11, 2);
        const auto m = digits(s, 14, 2);
        if (at(10) != u' ' || s.size() < 16 || at(13) != u':' || !h || !m)
            return std::nullopt;
        hour = *h;
        minute = *m;
        position = 16;
        if (s.size() > position) {
            const auto sec = digits(s, 17, 2);
            if (at(16) != u':' || !sec)
                return std::nullopt;
            second = *sec;
            position = 19;
            if (s.size() > position) {
                if (at(19) != u'.' || s.size() == 20)
                    return std::nullopt;
                // Any number of fraction digits; the first three give the milliseconds.
                for (qsizetype i = 20; i < s.size(); ++i) {
                    const char16_t c = at(i);
                    if (c < u'0' || c > u'9')
                        return std::nullopt;
                    if (i < 23)
                        millisecond = millisecond * 10 + (c - u'0');
                }
                for (qsizetype i = s.size(); i < 23; ++i)
                    millisecond *= 10;
            }
        }
    }
    const QDate date(*year, *month, *day);
    const QTime time(hour, minute, second, millisecond);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

std::optional<QDateTime> fromText(const QString &text)
{
    return parse(QStringView(text));
}

std::optional<QDateTime> fromUtf8(QByteArrayView text)
{
    return parse(text);
}

std::optional<QDateTime> fromValue(const SqlValue &value)
{
    switch (value.type()) {
    case SqlValue::Type::Text:
        return fromText(*value.textValue());
    case SqlValue::Type::Integer:
        return storable(QDateTime::fromSecsSinceEpoch(*value.integerValue(), Qt::UTC));
    case SqlValue::Type::Real: {
        const double seconds = *value.realValue();
        // Far outside the storable years; the bound keeps the millisecond count from overflowing.
        if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
            return std::nullopt;
        return storable(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC));
    }
    case SqlValue::Type::Null:
    case SqlValue::Type::Blob:
        break;
    }
    return std::nullopt;
}

} // namespace DatabaseDate
