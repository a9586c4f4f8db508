#pragma once

#include "Views/Controls/ReturnKeyButton.h"

#include <QAbstractButton>

// The sidebar's folder-watching control, fixed below the list: a badge, "Triggers On" or
// "Triggers Paused" and what a click does, on the bar material. One accessible checkable button
// ("Folder watching", checked and value "On" while on); Space, Return and Enter press it.
class FolderWatchingToggle final : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr qreal badgeSize = 24;
    static constexpr int horizontalPadding = 12;
    static constexpr int verticalPadding = 10;
    static constexpr int spacing = 10;

    explicit FolderWatchingToggle(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);

    QString symbolName() const;
    QString title() const;
    QString subtitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    void describe();

    bool m_on = false;
};
