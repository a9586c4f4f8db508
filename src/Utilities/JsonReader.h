#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

// Strict reading of one key of a JSON object. "missing", "null" and "wrong type" stay apart so
// that each record can apply its own defaults and refuse bad values. QJsonValue's own toString(),
// toBool() and toInt() quietly return a default on the wrong type.
enum class JsonFieldState { missing, null, wrongType, present };

template <class T> struct JsonField {
    JsonFieldState state = JsonFieldState::missing;
    T value{};

    bool isPresent() const { return state == JsonFieldState::present; }
    // Missing or null: the key holds nothing.
    bool isAbsent() const { return state == JsonFieldState::missing || state == JsonFieldState::null; }
    bool isWrongType() const { return state == JsonFieldState::wrongType; }
    T valueOr(const T &fallback) const { return isPresent() ? value : fallback; }
};

namespace JsonReader {

JsonField<QString> string(const QJsonObject &object, QStringView key);
JsonField<bool> boolean(const QJsonObject &object, QStringView key);
// A whole number within the signed 64-bit range; 2.5 or 1e300 is the wrong type.
JsonField<qint64> integer(const QJsonObject &object, QStringView key);
// A whole number from 0 to 2^64 - 1; a negative number is the wrong type. Above 2^63 the value is
// whatever QJsonDocument made of it (it keeps such numbers as doubles).
JsonField<quint64> unsignedInteger(const QJsonObject &object, QStringView key);
JsonField<double> number(const QJsonObject &object, QStringView key);
// A string in the strict identifier form; any other string is the wrong type.
JsonField<QUuid> uuid(const QJsonObject &object, QStringView key);
JsonField<QJsonArray> array(const QJsonObject &object, QStringView key);
JsonField<QJsonObject> object(const QJsonObject &object, QStringView key);

// The same rules applied to a value on its own (an array element, say).
std::optional<qint64> integerValue(const QJsonValue &value);
std::optional<quint64> unsignedIntegerValue(const QJsonValue &value);
std::optional<QUuid> uuidValue(const QJsonValue &value);

} // namespace JsonReader
