#pragma once

#include <Qt>
#include <QtGlobal>

// Modifier masks of keyboard shortcuts as the settings store them: the classic Mac event manager's
// bits. The desktop mapping is command -> Ctrl, option -> Alt, control -> Super (Meta),
// shift -> Shift.
namespace HotKeyModifiers {

inline constexpr quint32 command = 256;
inline constexpr quint32 shift = 512;
inline constexpr quint32 option = 2048;
inline constexpr quint32 control = 4096;
// The default modifiers of the command bar (command + shift) and of the prompt sidebar
// (option + control).
inline constexpr quint32 commandShift = command | shift;
inline constexpr quint32 optionControl = option | control;

// The Qt modifiers of a mask; bits other than the four above are ignored.
Qt::KeyboardModifiers eventModifiers(quint32 mask);

} // namespace HotKeyModifiers
