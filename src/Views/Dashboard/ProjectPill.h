#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

// A project's name on a pale capsule of its tint (projectPillTint): 11 semibold text inset 7 left
// and right and 4 above and below, on a rounded rectangle of radius 6.
class ProjectPill {
public:
    explicit ProjectPill(QString title) : m_title(std::move(title)) {}

    QString title() const { return m_title; }
    static QFont font();
    QSizeF size() const;
    // Painted at the left of `cell`, vertically centred; a title wider than the cell is cut with "…".
    void paint(QPainter &painter, const QRectF &cell, const QWidget *widget) const;

private:
    QString m_title;
};
