/*
 * Works out the frame for a wanted size and applies it to the window around a view one event-loop
 * turn later. The window's geometry is read only then, so the frame is built from the one in force
 * at that moment.
 */
#include "Views/CommandBar/CommandBarWindowResizer.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace CommandBarWindowResizer {

std::optional<QRect> frameFor(const QRect &frame, const QSizeF &wanted)
{
    // The tolerance keeps a size already in place from being set again (a layout loop).
    if (std::abs(frame.width() - wanted.width()) <= 0.5 && std::abs(frame.height() - wanted.height()) <= 0.5)
        return std::nullopt;
    // A frame 400 wide at x 100 has its centre at 300; a wanted width of 600 then gives x 0.
    const qreal centre = frame.x() + frame.width() / 2.0;
    return QRect(qRound(centre - wanted.width() / 2), frame.y(), qRound(wanted.width()),
                 qRound(wanted.height()));
}

void scheduleResize(QWidget *view, const QSizeF &wanted)
{
    QTimer::singleShot(0, view, [view = QPointer<QWidget>(view), wanted] {
        if (!view)
            return;
        QWidget *window = view->window();
        if (window == view)
            return;
        if (const std::optional<QRect> frame = frameFor(window->geometry(), wanted))
            window->setGeometry(*frame);
    });
}

} // namespace CommandBarWindowResizer
