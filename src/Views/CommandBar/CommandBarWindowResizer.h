#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

// Makes the window that hosts the command bar as large as the bar wants, keeping the window's top
// edge and horizontal centre: the bar grows and shrinks downwards.
namespace CommandBarWindowResizer {

// The frame a window at `frame` takes for `wanted`; none when it is within half a pixel already.
std::optional<QRect> frameFor(const QRect &frame, const QSizeF &wanted);

// On the next event-loop turn (never inside a layout pass), resizes the window of `view` to
// `wanted`; nothing while `view` is its own window.
void scheduleResize(QWidget *view, const QSizeF &wanted);

} // namespace CommandBarWindowResizer
