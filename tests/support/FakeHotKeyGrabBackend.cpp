#include "support/FakeHotKeyGrabBackend.h"

Expected<void, HotKeyGrabError> FakeHotKeyGrabBackend::grab(quint32 id, const HotKeyCombination &keys)
{
    held.remove(id);
    attempts.append(keys);
    if (!m_available)
        return unexpected(
            HotKeyGrabError{HotKeyGrabError::Kind::unavailable, QStringLiteral("No grabs here.")});
    if (refused.contains(keys))
        return unexpected(HotKeyGrabError{HotKeyGrabError::Kind::refused,
                                          QStringLiteral("Another program already uses it.")});
    held.insert(id, keys);
    return {};
}

void FakeHotKeyGrabBackend::release(quint32 id)
{
    if (held.remove(id) && releases)
        releases->append(id);
}

bool FakeHotKeyGrabBackend::press(const HotKeyCombination &keys)
{
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        if (it.value() == keys) {
            Q_EMIT pressed(it.key());
            return true;
        }
    }
    return false;
}
