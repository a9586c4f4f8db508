#pragma once

#include "Utilities/HotKeyGrabBackend.h"

#include <QSet>

#include <memory>

class KeyboardKeeperProcess;

// Global hot keys on X11, held by the keyboard keeper (a program of its own, see KeyboardKeeper.h):
// passive key grabs on the root window, one for the combination and one for each CapsLock/NumLock
// variant. Held keys report one press. A press freezes the keyboard until the window shown for it has
// the focus, at most the keeper's limit, whatever the GUI thread does meanwhile.
class X11HotKeyGrabBackend final : public HotKeyGrabBackend {
    Q_OBJECT

public:
    explicit X11HotKeyGrabBackend(std::shared_ptr<KeyboardKeeperProcess> keeper);
    ~X11HotKeyGrabBackend() override;

    bool isAvailable() const override;
    QString offReason() const override;
    void grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer) override;
    void release(quint32 id) override;

private:
    std::shared_ptr<KeyboardKeeperProcess> m_keeper;
    QSet<quint32> m_ids; // what the keeper holds for us, as answered
};
