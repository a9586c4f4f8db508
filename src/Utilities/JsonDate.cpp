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
} // namespace

QString format(const QDateTime &date, JsonDateForm form)
{
    return QLocale::c().toString(date.toUTC(), pattern(form));
}

std::optional<QDateTime> parse(const QString &text, JsonDateForm form)
{
    QDateTime date = QLocale::c().toDateTime(text, pattern(form));
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace JsonDate
