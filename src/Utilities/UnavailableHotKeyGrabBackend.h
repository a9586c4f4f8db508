#pragma once

#include "Utilities/HotKeyGrabBackend.h"

// The backend of a session without global grabs (Wayland, offscreen): it takes nothing.
class UnavailableHotKeyGrabBackend final : public HotKeyGrabBackend {
    Q_OBJECT

public:
    // `reason` is what a refused grab says; `offReason`, why a session that has global grabs has none
    // here.
    explicit UnavailableHotKeyGrabBackend(
        QString reason = QStringLiteral("Global hot keys need an X11 session."), QString offReason = {})
        : m_reason(std::move(reason)), m_offReason(std::move(offReason))
    {
    }

    bool isAvailable() const override { return false; }
    QString offReason() const override { return m_offReason; }
    void grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer) override;
    void release(quint32) override {}

private:
    QString m_reason;
    QString m_offReason;
};
