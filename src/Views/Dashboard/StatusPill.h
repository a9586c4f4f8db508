#pragma once

#include "Models/RunStatus.h"

#include <QFont>
#include <QSizeF>

class QPainter;
class QRectF;
class QWidget;

// A run's status: a 6-point dot of statusPillColor and the status's label ("Stopped" for a
// cancelled run) in 12 medium secondary text, 7 apart.
class StatusPill {
public:
    explicit StatusPill(RunStatus status) : m_status(status) {}

    RunStatus status() const { return m_status; }
    QString text() const;
    static QFont font();
    QSizeF size() const;
    // Painted at the left of `cell`, vertically centred; a label wider than the cell is cut.
    void paint(QPainter &painter, const QRectF &cell, const QWidget *widget) const;

private:
    RunStatus m_status;
};
