/*
 * Calls the answer at once, inside grab(), with the stored reason.
 */
#include "Utilities/UnavailableHotKeyGrabBackend.h"

void UnavailableHotKeyGrabBackend::grab(quint32, const HotKeyCombination &, GrabAnswer answer)
{
    answer(unexpected(HotKeyGrabError{HotKeyGrabError::Kind::unavailable, m_reason}));
}
