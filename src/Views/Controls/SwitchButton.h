#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

// A small on/off switch: a checkable button drawn as a track with a knob. Space toggles it, as
// do Return and Enter. A screen reader's Toggle action emits toggled but not clicked, as setting it
// from the program (setChecked) does: a host follows toggled and sets it under a QSignalBlocker, so
// that it writes every change of the user's, however made, and none of its own.
class SwitchButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
