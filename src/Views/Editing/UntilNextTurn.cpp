/*
 * Raises a flag at once and queues its lowering on the context's event loop, even when called from
 * that same thread.
 */
#include "Views/Editing/UntilNextTurn.h"

#include <QMetaObject>
#include <QObject>

void UntilNextTurn::raise(QObject *context)
{
    m_raised = true;
    const quint64 raise = ++m_raises;
    // Only the latest raise lowers it.
    QMetaObject::invokeMethod(
        context,
        [this, raise] {
            if (raise == m_raises)
                m_raised = false;
        },
        Qt::QueuedConnection);
}
