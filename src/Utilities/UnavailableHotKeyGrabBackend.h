#pragma once

#include "Utilities/HotKeyGrabBackend.h"

// The backend of a session without global grabs (Wayland, offscreen): it takes nothing.
class UnavailableHotKeyGrabBackend final : public HotKeyGrabBackend {
    Q_OBJECT

public:
    // `reason` is what a refused grab says.
    explicit UnavailableHotKeyGrabBackend(
        QString reason = QStringLiteral("Global hot keys need an X11 session."))
        : m_reason(std::move(reason))
    {
    }

    bool isAvailable() const override { return false; }
    Expected<void, HotKeyGrabError> grab(quint32 id, const HotKeyCombination &keys) override;
    void release(quint32) override {}

private:
    QString m_reason;
};
