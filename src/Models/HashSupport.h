#pragma once

#include <QHashFunctions>

#include <optional>

// Hash of an optional field for qHashMulti: "nothing" and every value hash apart, as far as
// hashes can. Qt 6.4 has no qHash for std::optional.
template <class T> size_t optionalHash(const std::optional<T> &value, size_t seed = 0)
{
    if (!value)
        return qHash(false, seed);
    return qHashMulti(seed, true, *value);
}
