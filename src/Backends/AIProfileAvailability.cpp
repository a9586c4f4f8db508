/*
 * Both fixed values are function-local statics, built on first call and returned by reference,
 * with neither path nor check time.
 */
#include "Backends/AIProfileAvailability.h"

const AIProfileAvailability &AIProfileAvailability::notChecked()
{
    static const AIProfileAvailability value{State::unknown, QStringLiteral("Not checked yet.")};
    return value;
}

const AIProfileAvailability &AIProfileAvailability::checking()
{
    static const AIProfileAvailability value{State::checking, QStringLiteral("Checking availability\u2026")};
    return value;
}
