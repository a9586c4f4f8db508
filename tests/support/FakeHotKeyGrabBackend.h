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

    bool isAvailable() const override { return m_available && m_offReason.isEmpty(); }
    QString offReason() const override { return m_offReason; }
    void grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer) override;
    void release(quint32 id) override;

    // Combinations that another program is said to hold.
    QList<HotKeyCombination> refused;
    // What each id holds now.
    QHash<quint32, HotKeyCombination> held;
    // Every grab attempt, in order.
    QList<HotKeyCombination> attempts;
    // When set, every id that lets go of a combination is added here (it outlives the backend).
    QList<quint32> *releases = nullptr;
    // When set, grabs are answered by answerAll(), not at once, as a helper process answers.
    bool answersLater = false;
    void answerAll();

    // Presses the combination: reports the id that holds it, if any. Returns whether one did.
    bool press(const HotKeyCombination &keys);
    // Lets go of every combination, as a helper that ended would; with a reason, grabs are off from
    // then on.
    void loseGrabs(const QString &offReason = {});

private:
    bool m_available;
    QString m_offReason;
    QList<std::function<void()>> m_unanswered;
};
