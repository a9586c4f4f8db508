#pragma once

#include "Utilities/HotKeyGrabBackend.h"

#include <QHash>
#include <QList>

// A grab backend in memory: records what each id holds, refuses chosen combinations, and presses
// keys on request.
class FakeHotKeyGrabBackend final : public HotKeyGrabBackend {
    Q_OBJECT

public:
    explicit FakeHotKeyGrabBackend(bool available = true) : m_available(available) {}

    bool isAvailable() const override { return m_available; }
    Expected<void, HotKeyGrabError> grab(quint32 id, const HotKeyCombination &keys) override;
    void release(quint32 id) override;

    // Combinations that another program is said to hold.
    QList<HotKeyCombination> refused;
    // What each id holds now.
    QHash<quint32, HotKeyCombination> held;
    // Every grab attempt, in order.
    QList<HotKeyCombination> attempts;
    // When set, every id that lets go of a combination is added here (it outlives the backend).
    QList<quint32> *releases = nullptr;

    // Presses the combination: reports the id that holds it, if any. Returns whether one did.
    bool press(const HotKeyCombination &keys);

private:
    bool m_available;
};
