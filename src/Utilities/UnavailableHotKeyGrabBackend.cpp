#include "Utilities/UnavailableHotKeyGrabBackend.h"

Expected<void, HotKeyGrabError> UnavailableHotKeyGrabBackend::grab(quint32, const HotKeyCombination &)
{
    return unexpected(HotKeyGrabError{HotKeyGrabError::Kind::unavailable, m_reason});
}
