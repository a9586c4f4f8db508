#pragma once

#include "Views/ColorScheme.h"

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

    // The monochrome mark, 18 by 18, drawn for a light or a dark panel.
    static QIcon icon(ColorScheme scheme);

private:
    void tryShow();

    Theme &m_theme;
    std::unique_ptr<MenuBarMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    QTimer m_retry;
    int m_attempts = 0;
};
