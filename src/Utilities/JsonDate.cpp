#include "Utilities/JsonDate.h"

#include <QLocale>
#include <QTimeZone>

namespace JsonDate {

namespace {
QString pattern(JsonDateForm form)
{
    return form == JsonDateForm::iso8601 ? QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'")
                                         : QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'Z'");
}

// The written form with '#' for each ASCII digit.
QStringView shape(JsonDateForm form)
{
    return form == JsonDateForm::iso8601 ? QStringView(u"####-##-##T##:##:##Z")
                                         : QStringView(u"####-##-##T##:##:##.###Z");
}

int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i)
        value = value * 10 + (text[i].unicode() - u'0');
    return value;
}
} // namespace

QString format(const QDateTime &date, JsonDateForm form)
{
    return QLocale::c().toString(date.toUTC(), pattern(form));
}

std::optional<QDateTime> parse(const QString &text, JsonDateForm form)
{
    // Read by hand and built in UTC. Parsing through a local date-time first would fail, or shift
    // the time, for the hour that the machine's zone skips or repeats when its clocks change.
    const QStringView expected = shape(form);
    if (text.size() != expected.size())
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (expected[i] == u'#' ? (c < u'0' || c > u'9') : c != expected[i].unicode())
            return std::nullopt;
    }
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const int millis = form == JsonDateForm::iso8601Millis ? digitsAt(text, 20, 3) : 0;
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2), millis);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, QTimeZone::utc());
}

} // namespace JsonDate
