#pragma once

#include <QtGlobal>

class QObject;

// A flag that stays raised until the event loop of `context`'s thread next turns: what an editor
// does while loading, or on behalf of the title, is not the user's edit. Raising it again before
// then keeps it up until the turn after the latest raise; the pending lowering dies with `context`,
// which must outlive this flag's owner or be it.
class UntilNextTurn {
public:
    void raise(QObject *context);
    bool isRaised() const { return m_raised; }

private:
    bool m_raised = false;
    quint64 m_raises = 0;
};
