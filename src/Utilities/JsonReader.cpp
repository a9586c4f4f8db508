/*
 * Reads one key of a JSON object into a value and a state, converting only what already has the
 * right JSON type. The typed readers differ just in the converter they hand to a shared template,
 * which does the lookup and sorts the outcome into the four states. The integer and identifier
 * converters are public too, so a value outside an object meets the same rules.
 */
#include "Utilities/JsonReader.h"

#include "Utilities/UuidText.h"

#include <cmath>

namespace JsonReader {

namespace {

// `convert` returns nothing to refuse a value, and that refusal becomes wrongType. In every state
// but present, the value is a default-constructed T.
template <class T, class Convert>
JsonField<T> read(const QJsonObject &object, QStringView key, Convert convert)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return {JsonFieldState::missing, T{}};
    const QJsonValue value = it.value();
    // Tested before converting: the converters refuse null, so it would otherwise come out as
    // wrongType.
    if (value.isNull())
        return {JsonFieldState::null, T{}};
    std::optional<T> converted = convert(value);
    if (!converted)
        return {JsonFieldState::wrongType, T{}};
    return {JsonFieldState::present, std::move(*converted)};
}

} // namespace

std::optional<qint64> integerValue(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // A number held as a 64-bit integer is taken as it is. A double would lose digits above 2^53:
    // 9007199254740993 would become 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.metaType().id() == QMetaType::LongLong)
        return variant.toLongLong();
    const double d = value.toDouble();
    // 2^63 itself is out of range; everything below it that is whole converts exactly.
    if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<quint64> unsignedIntegerValue(const QJsonValue &value)
{
    // A negative integer is refused here. Only what integerValue() refused goes on, such as 2.5 or
    // 1e19.
    if (const std::optional<qint64> signedValue = integerValue(value))
        return *signedValue < 0 ? std::nullopt : std::optional<quint64>(quint64(*signedValue));
    if (!value.isDouble())
        return std::nullopt;
    // NaN needs no check of its own, as it differs from its trunc(), and the infinities fall
    // outside the bounds.
    const double d = value.toDouble();
    // Only the range above 2^63 is left; 2^64 itself is out of range.
    if (d != std::trunc(d) || d < 9223372036854775808.0 || d >= 18446744073709551616.0)
        return std::nullopt;
    return static_cast<quint64>(d);
}

std::optional<QUuid> uuidValue(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return UuidText::parse(value.toString());
}

JsonField<QString> string(const QJsonObject &object, QStringView key)
{
    return read<QString>(object, key, [](const QJsonValue &v) -> std::optional<QString> {
        if (!v.isString())
            return std::nullopt;
        return v.toString();
    });
}

JsonField<bool> boolean(const QJsonObject &object, QStringView key)
{
    return read<bool>(object, key, [](const QJsonValue &v) -> std::optional<bool> {
        if (!v.isBool())
            return std::nullopt;
        return v.toBool();
    });
}

JsonField<qint64> integer(const QJsonObject &object, QStringView key)
{
    return read<qint64>(object, key, integerValue);
}

JsonField<quint64> unsignedInteger(const QJsonObject &object, QStringView key)
{
    return read<quint64>(object, key, unsignedIntegerValue);
}

JsonField<double> number(const QJsonObject &object, QStringView key)
{
    // isDouble() holds for whole numbers too, so 3 is read as 3.0.
    return read<double>(object, key, [](const QJsonValue &v) -> std::optional<double> {
        if (!v.isDouble())
            return std::nullopt;
        return v.toDouble();
    });
}

JsonField<QUuid> uuid(const QJsonObject &object, QStringView key)
{
    return read<QUuid>(object, key, uuidValue);
}

JsonField<QJsonArray> array(const QJsonObject &object, QStringView key)
{
    return read<QJsonArray>(object, key, [](const QJsonValue &v) -> std::optional<QJsonArray> {
        if (!v.isArray())
            return std::nullopt;
        return v.toArray();
    });
}

JsonField<QJsonObject> object(const QJsonObject &object, QStringView key)
{
    return read<QJsonObject>(object, key, [](const QJsonValue &v) -> std::optional<QJsonObject> {
        if (!v.isObject())
            return std::nullopt;
        return v.toObject();
    });
}

} // namespace JsonReader
