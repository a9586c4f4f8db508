/*
 * Checks the actions the source offers first, then sets the copy action before accepting the
 * event.
 */
#include "Views/Controls/DropAsCopy.h"

#include <QDropEvent>

bool DropAsCopy::accept(QDropEvent *event)
{
    if (!(event->possibleActions() & Qt::CopyAction)) {
        event->ignore();
        return false;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}
