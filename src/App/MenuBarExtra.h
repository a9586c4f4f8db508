#pragma once

#include "Views/Style/ColorScheme.h"

#include <QIcon>
#include <QObject>
#include <QTimer>

#include <memory>

class MenuBarMenu;
class MenuBarMenuModel;
class QSystemTrayIcon;
class Theme;

// The application's tray icon with the menu-bar menu. Many desktops have no tray (stock GNOME,
// bare X servers): then nothing is shown and every entry stays reachable from the main window.
// A tray that comes up late in the session is looked for again a few times.
class MenuBarExtra final : public QObject {
    Q_OBJECT

public:
    // `model` and `theme` must outlive the extra.
    MenuBarExtra(MenuBarMenuModel &model, Theme &theme, QObject *parent = nullptr);
    ~MenuBarExtra() override;

    bool isShown() const { return m_tray != nullptr; }
    MenuBarMenu &menu() const { return *m_menu; }

    // The theme's symbolic mark, which the panel tints to its own colours; where the icon theme
    // lacks it, the fallback mark.
    static QIcon icon();
    // The mark, 18 by 18, in a dark ink with a light rim: it stands out on light and dark panels
    // alike, whatever scheme the application shows.
    static QIcon fallbackIcon();
    static QString symbolicIconName();

private:
    void tryShow();

    std::unique_ptr<MenuBarMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer m_retry;
    int m_attempts = 0;
};
