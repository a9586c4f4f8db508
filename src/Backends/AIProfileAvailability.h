#pragma once

#include "Models/RawEnum.h"

#include <QDateTime>
#include <QString>

#include <optional>

// Whether a profile can run now, and why not, in one sentence for the user.
enum class AIProfileAvailabilityState { unknown, checking, ready, unavailable };

template <> struct RawEnumTraits<AIProfileAvailabilityState> {
    using E = AIProfileAvailabilityState;
    static constexpr std::array cases{
        RawEnumCase<E>{E::unknown, u"unknown"},
        RawEnumCase<E>{E::checking, u"checking"},
        RawEnumCase<E>{E::ready, u"ready"},
        RawEnumCase<E>{E::unavailable, u"unavailable"},
    };
};

inline size_t qHash(AIProfileAvailabilityState value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

struct AIProfileAvailability {
    using State = AIProfileAvailabilityState;

    State state = State::unknown;
    QString message;
    // The executable a CLI check found; only on a ready CLI result.
    std::optional<QString> resolvedExecutablePath{};
    // When the check produced this result; never set on the two fixed values.
    std::optional<QDateTime> checkedAt{};

    bool isReady() const { return state == State::ready; }
    bool isUnavailable() const { return state == State::unavailable; }

    // "Not checked yet."
    static const AIProfileAvailability &notChecked();
    // "Checking availability…"
    static const AIProfileAvailability &checking();

    bool operator==(const AIProfileAvailability &) const = default;
};
