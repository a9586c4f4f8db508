#pragma once

#include <QAbstractButton>
#include <QKeyEvent>

// A button that Return and Enter press when it has focus, as Space does: the custom buttons of the
// screens are reached with Tab and must act from the keyboard. `Button` is QAbstractButton or one
// of its subclasses; a subclass that handles more keys passes the rest on to this keyPressEvent.
template <class Button> class ReturnKeyButton : public Button {
public:
    using Button::Button;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            this->click();
            return;
        }
        Button::keyPressEvent(event);
    }
};
