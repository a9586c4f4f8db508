#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>
#include <QString>

// The dashboard's small chip buttons: 12 semibold text (and an optional trailing symbol 8 after
// it) inset 9 left and right and 6 above and below, on a rounded rectangle of radius 7 in the
// control background at 80 % with a 1-point separator border at 60 %. Reachable with Tab; Space,
// Enter and Return press it, and a focus ring shows while it has the keyboard focus.
class ChipButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    explicit ChipButton(const QString &text, QWidget *parent = nullptr);

    // A symbol after the text, in 10 bold ("chevron.down"); empty for none.
    void setTrailingSymbol(const QString &name);
    QString trailingSymbol() const { return m_trailingSymbol; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    QString m_trailingSymbol;
    bool m_keyboardFocus = false;
};
