#pragma once

#include "Views/Style/ColorScheme.h"

#include <QObject>

#include <functional>

class QWidget;

// The one way a widget that bakes colours (a style sheet, a palette, a pixmap, a chart series)
// follows the application's colour scheme. The restyle runs whenever the application's scheme
// differs from the one it last ran for: it hears of the application's palette change and of the
// widget's. The scheme is read from the application palette, never from the widget's own, which
// the restyle itself rewrites. So a restyle cannot feed itself, and one requested while another
// runs is dropped.
class SchemeFollower final : public QObject {
    Q_OBJECT

public:
    // Watches `widget`, which owns the follower. The widget styles itself for the current scheme
    // before (as its constructor does); `restyle` runs on later switches only.
    static SchemeFollower *follow(QWidget *widget, std::function<void()> restyle);

    // Runs the restyle now, for a change of the widget's own state (a tint, a role, enabled).
    void restyle();
    // How many restyles ran: a switch costs one.
    int restyles() const { return m_restyles; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    SchemeFollower(QWidget *widget, std::function<void()> restyle);

    std::function<void()> m_restyle;
    ColorScheme m_applied;
    bool m_running = false;
    int m_restyles = 0;
};
