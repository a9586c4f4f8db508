#include "Storage/Sql/SqlValue.h"

#include "Storage/Sql/DatabaseDate.h"

#include <cmath>

SqlValue::SqlValue(const QDateTime &date)
{
    // A date without a stored text binds NULL, which a required date column refuses, rather than a
    // text that would fail every later read of the row's table.
    if (DatabaseDate::isStorable(date))
        m_value = DatabaseDate::text(date);
}

std::optional<qint64> SqlValue::integerValue() const
{
    if (const qint64 *value = std::get_if<qint64>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<double> SqlValue::realValue() const
{
    if (const double *value = std::get_if<double>(&m_value))
        return *value;
    return std::nullopt;
}

std::optional<qint64> SqlValue::wholeNumber(double real)
{
    if (std::isfinite(real) && std::trunc(real) == real && real >= -9223372036854775808.0 &&
        real < 9223372036854775808.0)
        return qint64(real);
    return std::nullopt;
}

QString SqlValue::debugText() const
{
    switch (type()) {
    case Type::Null:
        return QStringLiteral("NULL");
    case Type::Integer:
        return QString::number(*integerValue());
    case Type::Real:
        return QString::number(*realValue(), 'g', 17);
    case Type::Text:
        return QLatin1Char('\'') + *textValue() + QLatin1Char('\'');
    case Type::Blob:
        return QStringLiteral("<blob of %1 bytes>").arg(blobValue()->size());
    }
    return {};
}
