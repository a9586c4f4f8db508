#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"
#include "Utilities/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations that are stored and exchanged as raw strings equal to their case names.
//
// Each enumeration specialises RawEnumTraits with its cases in declared order:
//
//     enum class Fruit { apple, pear };
//     template <> struct RawEnumTraits<Fruit> {
//         static constexpr std::array cases{RawEnumCase<Fruit>{Fruit::apple, u"apple"},
//                                           RawEnumCase<Fruit>{Fruit::pear, u"pear"}};
//     };
//     inline size_t qHash(Fruit value, size_t seed = 0) { return rawEnumHash(value, seed); }
//
// and then gets rawValue(Fruit), fromRawValue<Fruit>(text), allCases<Fruit>() and the JSON reader
// decodeRawEnum<Fruit>(). Hashing goes through the raw string, so hashes do not depend on the
// order of the cases.
template <class E> struct RawEnumCase {
    E value;
    std::u16string_view raw;
};

template <class E> struct RawEnumTraits;

template <class E>
concept RawEnum = std::is_enum_v<E> && requires
{
    RawEnumTraits<E>::cases;
};

template <RawEnum E> QString rawValue(E value)
{
    for (const RawEnumCase<E> &c : RawEnumTraits<E>::cases) {
        if (c.value == value)
            return QString::fromUtf16(c.raw.data(), qsizetype(c.raw.size()));
    }
    return QString();
}

// Exact and case-sensitive: "Blue" names no case of an enumeration whose case is "blue".
template <RawEnum E> std::optional<E> fromRawValue(QStringView raw)
{
    for (const RawEnumCase<E> &c : RawEnumTraits<E>::cases) {
        if (QStringView(c.raw.data(), qsizetype(c.raw.size())) == raw)
            return c.value;
    }
    return std::nullopt;
}

template <RawEnum E> QList<E> allCases()
{
    QList<E> cases;
    cases.reserve(qsizetype(RawEnumTraits<E>::cases.size()));
    for (const RawEnumCase<E> &c : RawEnumTraits<E>::cases)
        cases.append(c.value);
    return cases;
}

template <RawEnum E> size_t rawEnumHash(E value, size_t seed)
{
    const auto &cases = RawEnumTraits<E>::cases;
    for (const RawEnumCase<E> &c : cases) {
        if (c.value == value)
            return qHash(QStringView(c.raw.data(), qsizetype(c.raw.size())), seed);
    }
    return qHash(QStringView(), seed);
}

// Reads an enumeration key. A missing or null key takes `fallback` when there is one and fails
// otherwise; a non-string or a string that names no case fails.
template <RawEnum E>
Expected<E, DecodingError> decodeRawEnum(const QJsonObject &object, QStringView key,
                                         std::optional<E> fallback = std::nullopt)
{
    const JsonField<QString> field = JsonReader::string(object, key);
    if (field.isAbsent() && fallback)
        return *fallback;
    const auto raw = requireField(field, key.toString());
    if (!raw)
        return unexpected(raw.error());
    if (const std::optional<E> value = fromRawValue<E>(*raw))
        return *value;
    return unexpected(
        DecodingError::dataCorrupted(key.toString(), QStringLiteral("unknown case \"%1\"").arg(*raw)));
}
