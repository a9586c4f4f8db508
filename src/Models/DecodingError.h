#pragma once

#include "Utilities/Expected.h"
#include "Utilities/JsonReader.h"

#include <QString>

// Why a stored or exchanged record could not be decoded. A failed decode yields no partial value.
struct DecodingError {
    enum class Kind {
        keyNotFound,   // a required key is missing
        valueNotFound, // a required key holds null
        typeMismatch,  // a value of the wrong JSON type, or a fraction where an integer belongs
        dataCorrupted, // the right type, but not a valid value (unknown enumeration case, bad id, bad date)
    };

    Kind kind = Kind::dataCorrupted;
    QString key;
    QString detail;

    static DecodingError keyNotFound(const QString &key) { return {Kind::keyNotFound, key, {}}; }
    static DecodingError valueNotFound(const QString &key) { return {Kind::valueNotFound, key, {}}; }
    // A `detail` given here is the whole description, for errors whose wording is fixed.
    static DecodingError typeMismatch(const QString &key, const QString &detail = {})
    {
        return {Kind::typeMismatch, key, detail};
    }
    static DecodingError dataCorrupted(const QString &key, const QString &detail = {})
    {
        return {Kind::dataCorrupted, key, detail};
    }

    QString description() const;
    bool operator==(const DecodingError &) const = default;
};

// A required key: its value, or the error telling why it is not usable.
template <class T> Expected<T, DecodingError> requireField(const JsonField<T> &field, const QString &key)
{
    switch (field.state) {
    case JsonFieldState::present:
        return field.value;
    case JsonFieldState::missing:
        return unexpected(DecodingError::keyNotFound(key));
    case JsonFieldState::null:
        return unexpected(DecodingError::valueNotFound(key));
    case JsonFieldState::wrongType:
        break;
    }
    return unexpected(DecodingError::typeMismatch(key));
}

// The key of a value inside a nested object, for error messages: "keyboardShortcuts.showCommandBar".
inline QString nestedKey(const QString &parent, const QString &key)
{
    return parent.isEmpty() ? key : parent + u'.' + key;
}
