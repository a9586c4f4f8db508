#pragma once

#include <QAbstractButton>
#include <QKeyEvent>

namespace ButtonKeys {

// Return and Enter press a focused button, as Space does: the custom buttons of the screens are
// reached with Tab and must act from the keyboard.
inline bool clickOnReturn(QAbstractButton &button, const QKeyEvent &event)
{
    if (event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter)
        return false;
    button.click();
    return true;
}

} // namespace ButtonKeys
