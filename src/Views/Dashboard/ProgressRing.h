#pragma once

#include "Views/Dashboard/DashboardStats.h"

#include <QWidget>

// A ring filled clockwise from 12 o'clock to a fraction, in an angular gradient of the accent over
// a pale track, around a disc holding any content widget in its middle. One accessible element:
// "Progress", valued as the unclamped fraction's percentage (1.5 reads 150 %).
class ProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit ProgressRing(QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    void setAccent(NamedColor accent);
    // Takes ownership; the content is centred over the disc and hidden from accessibility.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    // Draws the ring in the widget's rectangle less `inset` on every side; the stroke, centred on
    // the circle, may still reach into the inset.
    void setInset(qreal inset);
    // The ring's drawing area in the widget.
    QRectF drawingArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeContent();

    double m_progress = 0;
    NamedColor m_accent = NamedColor::blue;
    QWidget *m_content = nullptr;
    qreal m_inset = 0;
};
