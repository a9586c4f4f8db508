#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QToolButton>

// A borderless tool button that shows one symbol from the symbol table, centred in a fixed frame
// whose whole rectangle takes the clicks. Reached with Tab; Space, Return and Enter press it.
class SidebarSymbolButton : public ReturnKeyButton<QToolButton> {
    Q_OBJECT

public:
    SidebarSymbolButton(const QString &symbol, qreal pointSize, SymbolWeight weight, ThemeColor tint,
                        const QSize &frame, QWidget *parent = nullptr);

    QString symbolName() const { return m_symbol; }
    QSize sizeHint() const override { return m_frame; }
    QSize minimumSizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize;
    SymbolWeight m_weight;
    ThemeColor m_tint;
    QSize m_frame;
};

// The info button of a project row: "info.circle" in the secondary colour. The one accessible
// element for the project's details: a button named "Project details for " + the name, whose
// default action (press) opens them.
class ProjectDetailsButton final : public SidebarSymbolButton {
    Q_OBJECT

public:
    static constexpr QSize frame{24, 22};
    static QString accessibleNameFor(const QString &projectName);

    explicit ProjectDetailsButton(const QString &projectName, QWidget *parent = nullptr);
};
