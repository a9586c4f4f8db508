#pragma once

#include "Views/Style/Theme.h"

#include <QWidget>

#include <optional>

// A rounded rectangle behind its children: a fill and an optional one-pixel outline, each a
// semantic colour at an opacity, painted in the widget's current scheme.
class RoundedSurface : public QWidget {
    Q_OBJECT

public:
    struct Tint {
        ThemeColor role = ThemeColor::secondaryLabel;
        qreal opacity = 0;
    };

    RoundedSurface(qreal radius, Tint fill, std::optional<Tint> border = std::nullopt,
                   QWidget *parent = nullptr);

    void setFill(Tint fill);
    Tint fill() const { return m_fill; }
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    Tint m_fill;
    std::optional<Tint> m_border;
};
