#include "Utilities/Clock.h"

#include "Utilities/MonotonicClock.h"

// The system monotonic clock's wall clock is the one wall clock.
const Clock &Clock::system()
{
    return MonotonicClock::system();
}
