/*
 * Turns the keys of one JSON object into typed values and remembers the first error it meets.
 * Required reads go through take() and optional ones through takeOptional(), and both hand a
 * problem to fail(). Identifiers and dates are read as strings first and then parsed by
 * parseUuid() or parseDate(). The calls share m_error: once it is set, later reads give empty
 * values, so a caller must check failed() before it uses what it has read.
 */
#include "Models/JsonRecordReader.h"

#include "Utilities/UuidText.h"

template <class T>
T JsonRecordReader::take(const JsonField<T> &field, QStringView key, const std::optional<T> &fallback)
{
    if (failed())
        return T{};
    // The fallback covers only a missing or null key. A value of the wrong type is not absent, so
    // it goes on to requireField() and is reported.
    if (field.isAbsent() && fallback)
        return *fallback;
    auto value = requireField(field, key.toString());
    if (!value) {
        fail(value.error());
        return T{};
    }
    return *value;
}

// Returns nothing both for an absent key and after a failure, so the result alone does not tell
// the two apart; failed() does.
template <class T> std::optional<T> JsonRecordReader::takeOptional(const JsonField<T> &field, QStringView key)
{
    if (failed() || field.isAbsent())
        return std::nullopt;
    if (field.isWrongType()) {
        fail(DecodingError::typeMismatch(key.toString()));
        return std::nullopt;
    }
    return field.value;
}

void JsonRecordReader::fail(const DecodingError &error)
{
    // Keeping the first error means the report names the key where decoding went wrong, whatever
    // the reads after it do.
    if (!m_error)
        m_error = error;
}

// A malformed identifier is recorded as corrupt data, not as a type mismatch, because the JSON
// value was a string as expected.
std::optional<QUuid> JsonRecordReader::parseUuid(QStringView key, const QString &text)
{
    std::optional<QUuid> id = UuidText::parse(text);
    if (!id)
        fail(DecodingError::dataCorrupted(key.toString(), QStringLiteral("not an identifier")));
    return id;
}

std::optional<QDateTime> JsonRecordReader::parseDate(QStringView key, const QString &text)
{
    std::optional<QDateTime> date = JsonDate::parse(text, m_dateForm);
    if (!date)
        fail(DecodingError::dataCorrupted(key.toString(), QStringLiteral("not a date in the expected form")));
    return date;
}

QString JsonRecordReader::string(QStringView key, std::optional<QString> fallback)
{
    return take(JsonReader::string(m_object, key), key, fallback);
}

bool JsonRecordReader::boolean(QStringView key, std::optional<bool> fallback)
{
    return take(JsonReader::boolean(m_object, key), key, fallback);
}

qint64 JsonRecordReader::integer(QStringView key, std::optional<qint64> fallback)
{
    return take(JsonReader::integer(m_object, key), key, fallback);
}

double JsonRecordReader::number(QStringView key, std::optional<double> fallback)
{
    return take(JsonReader::number(m_object, key), key, fallback);
}

QJsonArray JsonRecordReader::array(QStringView key, std::optional<QJsonArray> fallback)
{
    return take(JsonReader::array(m_object, key), key, fallback);
}

QJsonObject JsonRecordReader::jsonObject(QStringView key, std::optional<QJsonObject> fallback)
{
    return take(JsonReader::object(m_object, key), key, fallback);
}

QUuid JsonRecordReader::uuid(QStringView key, std::optional<QUuid> fallback)
{
    const JsonField<QString> field = JsonReader::string(m_object, key);
    // The fallback is a QUuid while the field is a string, so it is settled here and take() gets
    // none. Testing failed() first keeps a fallback from being returned after an earlier error.
    if (!failed() && field.isAbsent() && fallback)
        return *fallback;
    const QString text = take(field, key, std::optional<QString>());
    // Without this return the empty string from take() would be parsed as if it were input.
    if (failed())
        return QUuid();
    return parseUuid(key, text).value_or(QUuid());
}

QDateTime JsonRecordReader::date(QStringView key, std::optional<QDateTime> fallback)
{
    const JsonField<QString> field = JsonReader::string(m_object, key);
    if (!failed() && field.isAbsent() && fallback)
        return *fallback;
    const QString text = take(field, key, std::optional<QString>());
    if (failed())
        return QDateTime();
    return parseDate(key, text).value_or(QDateTime());
}

std::optional<QString> JsonRecordReader::optionalString(QStringView key)
{
    return takeOptional(JsonReader::string(m_object, key), key);
}

std::optional<bool> JsonRecordReader::optionalBoolean(QStringView key)
{
    return takeOptional(JsonReader::boolean(m_object, key), key);
}

std::optional<qint64> JsonRecordReader::optionalInteger(QStringView key)
{
    return takeOptional(JsonReader::integer(m_object, key), key);
}

std::optional<double> JsonRecordReader::optionalNumber(QStringView key)
{
    return takeOptional(JsonReader::number(m_object, key), key);
}

// An absent key stays a valid "nothing", but a string that is present and malformed still fails
// the whole record.
std::optional<QUuid> JsonRecordReader::optionalUuid(QStringView key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    return parseUuid(key, *text);
}

std::optional<QDateTime> JsonRecordReader::optionalDate(QStringView key)
{
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    return parseDate(key, *text);
}
