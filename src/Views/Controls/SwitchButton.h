#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

// A small on/off switch: a checkable button drawn as a track with a knob. Space toggles it, as
// do Return and Enter. Setting it from the program (setChecked) emits toggled but not clicked, so
// hosts write the user's changes from clicked only.
class SwitchButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit SwitchButton(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};
