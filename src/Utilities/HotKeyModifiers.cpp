/*
 * Turns a stored shortcut mask into Qt modifiers by testing its four known bits independently, so
 * 768 (256 + 512) gives Ctrl with Shift.
 */
#include "Utilities/HotKeyModifiers.h"

namespace HotKeyModifiers {

Qt::KeyboardModifiers eventModifiers(quint32 mask)
{
    Qt::KeyboardModifiers result;
    if (mask & command)
        result |= Qt::ControlModifier;
    if (mask & shift)
        result |= Qt::ShiftModifier;
    if (mask & option)
        result |= Qt::AltModifier;
    if (mask & control)
        result |= Qt::MetaModifier;
    return result;
}

} // namespace HotKeyModifiers
