#pragma once

#include "Models/DecodingError.h"
#include "Models/RawEnum.h"
#include "Utilities/JsonDate.h"
#include "Utilities/JsonReader.h"

#include <QDateTime>
#include <QJsonObject>
#include <QUuid>

#include <optional>

// Reads the keys of one record and keeps the first failure, so a decoder reads its keys in order
// and checks once at the end:
//
//     JsonRecordReader in(object, form);
//     Snippet s;
//     s.id = in.uuid(u"id", UuidText::generate());
//     s.identifier = in.string(u"identifier");
//     ...
//     if (in.failed())
//         return unexpected(in.error());
//     return s;
//
// A key read without a fallback is required. With a fallback, a missing or null key takes it; a
// value of the wrong type fails either way. After the first failure every read gives an empty
// value and the error stays that of the first failing key, so no partial record escapes.
class JsonRecordReader {
public:
    JsonRecordReader(const QJsonObject &object, JsonDateForm dateForm)
        : m_object(object), m_dateForm(dateForm)
    {
    }

    bool failed() const { return m_error.has_value(); }
    const DecodingError &error() const { return *m_error; }

    const QJsonObject &object() const { return m_object; }
    JsonDateForm dateForm() const { return m_dateForm; }

    QString string(QStringView key, std::optional<QString> fallback = std::nullopt);
    bool boolean(QStringView key, std::optional<bool> fallback = std::nullopt);
    qint64 integer(QStringView key, std::optional<qint64> fallback = std::nullopt);
    double number(QStringView key, std::optional<double> fallback = std::nullopt);
    // Identifiers are read in either case; a string that is no identifier fails.
    QUuid uuid(QStringView key, std::optional<QUuid> fallback = std::nullopt);
    // Dates in the reader's date form; a string in another form fails.
    QDateTime date(QStringView key, std::optional<QDateTime> fallback = std::nullopt);
    QJsonArray array(QStringView key, std::optional<QJsonArray> fallback = std::nullopt);
    QJsonObject jsonObject(QStringView key, std::optional<QJsonObject> fallback = std::nullopt);

    // Missing or null gives nothing; a value of the wrong type fails.
    std::optional<QString> optionalString(QStringView key);
    std::optional<bool> optionalBoolean(QStringView key);
    std::optional<qint64> optionalInteger(QStringView key);
    std::optional<double> optionalNumber(QStringView key);
    std::optional<QUuid> optionalUuid(QStringView key);
    std::optional<QDateTime> optionalDate(QStringView key);

    // The raw string of a case; one that names no case fails.
    template <RawEnum E> E enumeration(QStringView key, std::optional<E> fallback = std::nullopt)
    {
        if (failed())
            return E{};
        auto decoded = decodeRawEnum<E>(m_object, key, fallback);
        if (!decoded) {
            fail(decoded.error());
            return E{};
        }
        return *decoded;
    }

    // Missing or null gives nothing; a value that names no case fails.
    template <RawEnum E> std::optional<E> optionalEnumeration(QStringView key)
    {
        if (failed() || JsonReader::string(m_object, key).isAbsent())
            return std::nullopt;
        const E value = enumeration<E>(key);
        if (failed())
            return std::nullopt;
        return value;
    }

    // Records a failure found by the caller (a rule the generic reads cannot know).
    void fail(const DecodingError &error);

private:
    template <class T> T take(const JsonField<T> &field, QStringView key, const std::optional<T> &fallback);
    template <class T> std::optional<T> takeOptional(const JsonField<T> &field, QStringView key);
    std::optional<QUuid> parseUuid(QStringView key, const QString &text);
    std::optional<QDateTime> parseDate(QStringView key, const QString &text);

    QJsonObject m_object;
    JsonDateForm m_dateForm;
    std::optional<DecodingError> m_error;
};
