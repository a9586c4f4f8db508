#pragma once

#include "Utilities/HotKeyGrabBackend.h"

// The backend of a session without global grabs (Wayland, offscreen): it takes nothing.
class UnavailableHotKeyGrabBackend final : public HotKeyGrabBackend {
    Q_OBJECT

public:
    using HotKeyGrabBackend::HotKeyGrabBackend;

    bool isAvailable() const override { return false; }
    Expected<void, HotKeyGrabError> grab(quint32 id, const HotKeyCombination &keys) override;
    void release(quint32) override {}
};
