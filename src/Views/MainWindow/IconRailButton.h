#pragma once

#include "Views/Style/Symbols.h"

#include <QAbstractButton>

class Motion;

// A 36 by 32 button of the icon rail and of "Show navigation": a symbol, or a child such as a
// project's avatar, on a rounded background that is tinted with the accent while selected.
// Reachable by Tab; Space, Enter and Return press it.
class IconRailButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr QSize frameSize{36, 32};
    static constexpr qreal cornerRadius = 7;

    // `title` is the tooltip and the accessible name.
    explicit IconRailButton(const QString &title, QWidget *parent = nullptr);

    // Draws `name` at `pointSize` in the secondary colour, or the accent while selected.
    void setSymbol(const QString &name, qreal pointSize, SymbolWeight weight);
    QString symbolName() const { return m_symbol; }

    // A selectable button reports "Selected" or an empty value and the selected state.
    void setSelectable(bool selectable);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

    QSize sizeHint() const override { return frameSize; }
    QSize minimumSizeHint() const override { return frameSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_symbol;
    qreal m_pointSize = 15;
    SymbolWeight m_weight = SymbolWeight::medium;
    bool m_selectable = false;
    bool m_selected = false;
};

// The rail's folder-watching switch: a tinted circle with "bolt.fill" (on) or "bolt.slash" (off),
// one accessible element labelled "Folder watching" with the value "On" or "Off".
class FolderWatchingSwitchButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr qreal circleDiameter = 28;

    // `motion`, when given, must outlive the switch; it cross-fades the symbol on a change.
    explicit FolderWatchingSwitchButton(const Motion *motion, QWidget *parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_on; }
    QString symbolName() const;

    QSize sizeHint() const override { return IconRailButton::frameSize; }
    QSize minimumSizeHint() const override { return IconRailButton::frameSize; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void describe();

    const Motion *m_motion;
    bool m_on = false;
};
