#pragma once

#include "Views/Dashboard/DashboardStats.h"

#include <QList>
#include <QWidget>

// A row of rounded bars in the bottom-right corner, as miniBarRects places them in the chart less
// 10 at the top, each filled from the full accent at its top to 12 % at its bottom. One accessible
// element: "Bar chart", with the peak and the latest value.
class MiniBarChart : public QWidget {
    Q_OBJECT

public:
    explicit MiniBarChart(QWidget *parent = nullptr);

    QList<double> values() const { return m_values; }
    void setValues(const QList<double> &values);
    void setAccent(NamedColor accent);

    // The bars in the widget's coordinates.
    QList<QRectF> barRects() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<double> m_values;
    NamedColor m_accent = NamedColor::orange;
};
