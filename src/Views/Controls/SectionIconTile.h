#pragma once

#include "Views/Style/Theme.h"

#include <QWidget>

// The decorative tile at the left of a section's header: the symbol at 18 px semibold in the
// tint, centred on a 42×42 rounded square (radius 10) of the same tint at 0.12. Hidden from
// accessibility; the header's title says what the section is. (The accent is the system blue.)
// Other screens' cards take the same tile at their own size.
class SectionIconTile : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal fillOpacity = 0.12;

    struct Metrics {
        int side = 42;
        qreal cornerRadius = 10;
        qreal symbolPointSize = 18;
    };

    SectionIconTile(const QString &symbolName, ThemeColor tint, QWidget *parent = nullptr);
    SectionIconTile(const QString &symbolName, ThemeColor tint, Metrics metrics, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    ThemeColor tint() const { return m_tint; }

    QSize sizeHint() const override { return {m_metrics.side, m_metrics.side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    ThemeColor m_tint;
    Metrics m_metrics;
};
