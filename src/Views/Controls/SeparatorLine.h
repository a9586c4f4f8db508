#pragma once

#include <QWidget>

// A one-pixel line in the separator colour: across its parent's layout when horizontal, along it
// when vertical. A caller that wants a fixed length sets the widget's size itself.
class SeparatorLine : public QWidget {
    Q_OBJECT

public:
    explicit SeparatorLine(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
