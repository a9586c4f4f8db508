/*
 * Keeps a table from id to key combination and runs grabs, releases and key presses against it. A
 * grab settles its result and updates the table at once, while its answer may wait in a queue for
 * answerAll.
 */
#include "support/FakeHotKeyGrabBackend.h"

void FakeHotKeyGrabBackend::grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer)
{
    // The id gives up its old combination before the attempt, so a refused grab leaves it holding
    // nothing. This is not added to releases.
    held.remove(id);
    attempts.append(keys);
    Expected<void, HotKeyGrabError> result;
    if (!isAvailable())
        result =
            unexpected(HotKeyGrabError{HotKeyGrabError::Kind::unavailable, QStringLiteral("No grabs here.")});
    else if (refused.contains(keys))
        result = unexpected(HotKeyGrabError{HotKeyGrabError::Kind::refused,
                                            QStringLiteral("Another program already uses it.")});
    else
        held.insert(id, keys);
    // Taken (or not) in the order asked, as the helper does; only the answer waits.
    if (answersLater)
        m_unanswered.append([answer = std::move(answer), result] { answer(result); });
    else
        answer(result);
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
            // Returns straight after the signal, because a slot may change held and invalidate the
            // iterator.
            return true;
        }
    }
    return false;
}

void FakeHotKeyGrabBackend::loseGrabs(const QString &offReason)
{
    held.clear();
    m_offReason = offReason;
    Q_EMIT grabsLost();
}

void FakeHotKeyGrabBackend::answerAll()
{
    // The queue is emptied first, so a grab made from within an answer waits for the next
    // answerAll.
    const QList<std::function<void()>> unanswered = std::exchange(m_unanswered, {});
    for (const auto &answer : unanswered)
        answer();
}
