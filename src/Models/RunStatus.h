#pragma once

#include "Models/RawEnum.h"

// Where a run stands. The last five cases are terminal: the run has ended and will not change
// status again.
enum class RunStatus { queued, running, succeeded, failed, timeout, skipped, cancelled };

template <> struct RawEnumTraits<RunStatus> {
    using E = RunStatus;
    static constexpr std::array cases{
        RawEnumCase<E>{E::queued, u"queued"},       RawEnumCase<E>{E::running, u"running"},
        RawEnumCase<E>{E::succeeded, u"succeeded"}, RawEnumCase<E>{E::failed, u"failed"},
        RawEnumCase<E>{E::timeout, u"timeout"},     RawEnumCase<E>{E::skipped, u"skipped"},
        RawEnumCase<E>{E::cancelled, u"cancelled"},
    };
};

inline size_t qHash(RunStatus value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// "Queued", …, "Timed out", "Skipped", "Stopped" (for cancelled).
QString label(RunStatus status);
bool isTerminal(RunStatus status);
