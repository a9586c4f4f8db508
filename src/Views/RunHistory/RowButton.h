#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

// A flat button whose child layout is its content (the children only draw): no background, the
// one focus ring while it has the keyboard, and Return or Enter press it as Space does.
class RowButton : public ReturnKeyButton<QAbstractButton> {
public:
    RowButton(qreal cornerRadius, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_cornerRadius;
};
