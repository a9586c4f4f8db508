#pragma once

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QWidget>

// A drag from a source that offers a copy or a move, as a text editor's selection does: Qt proposes
// the move, and a target that takes it has the source delete what was dragged. Sends the enter,
// a move and the drop at `position` of `target` and records what the target answered to each.
struct DragFromMovingSource {
    struct Answer {
        bool accepted = false;
        Qt::DropAction action = Qt::IgnoreAction;
    };

    static DragFromMovingSource send(QWidget *target, const QPoint &position, const QMimeData *data,
                                     Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
    {
        // Shift is how a plain drag proposes the move without a platform drag behind the events.
        const Qt::KeyboardModifiers modifiers = offered & Qt::MoveAction ? Qt::ShiftModifier : Qt::NoModifier;
        DragFromMovingSource answers;
        QDragEnterEvent enter(position, offered, data, Qt::LeftButton, modifiers);
        answers.proposed = enter.proposedAction();
        QApplication::sendEvent(target, &enter);
        answers.enter = {enter.isAccepted(), enter.dropAction()};
        QDragMoveEvent move(position, offered, data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &move);
        answers.move = {move.isAccepted(), move.dropAction()};
        QDropEvent drop(QPointF(position), offered, data, Qt::LeftButton, modifiers);
        QApplication::sendEvent(target, &drop);
        answers.drop = {drop.isAccepted(), drop.dropAction()};
        return answers;
    }

    // Every step taken, and taken as a copy.
    bool takenAsCopy() const
    {
        for (const Answer &answer : {enter, move, drop}) {
            if (!answer.accepted || answer.action != Qt::CopyAction)
                return false;
        }
        return true;
    }
    // The drop refused (no step's answer tells the source to move).
    bool refused() const { return !drop.accepted; }

    Qt::DropAction proposed = Qt::IgnoreAction;
    Answer enter;
    Answer move;
    Answer drop;
};
