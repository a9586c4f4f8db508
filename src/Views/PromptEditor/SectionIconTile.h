#pragma once

#include "Views/Style/Theme.h"

#include <QWidget>

// The decorative tile at the left of a section's header: the symbol at 18 px semibold in the
// tint, centred on a 42×42 rounded square (radius 10) of the same tint at 0.12. Hidden from
// accessibility; the header's title says what the section is. (The accent is the system blue.)
class SectionIconTile : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 42;
    static constexpr qreal cornerRadius = 10;
    static constexpr qreal fillOpacity = 0.12;
    static constexpr qreal symbolPointSize = 18;

    SectionIconTile(const QString &symbolName, ThemeColor tint, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    ThemeColor tint() const { return m_tint; }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    ThemeColor m_tint;
};
