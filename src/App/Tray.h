#pragma once

#include "Views/Style/ColorScheme.h"

#include <QIcon>
#include <QObject>

#include <memory>

class TrayMenu;
class TrayMenuModel;
class QSystemTrayIcon;
class StatusNotifierWatch;
class Theme;

// The application's tray icon and its menu. Many desktops have no tray (stock GNOME,
// bare X servers): then nothing is shown and every entry stays reachable from the main window.
// A tray that comes up later in the session (its StatusNotifierWatcher appearing on the session
// bus) gets the icon then; nothing polls for it meanwhile.
class Tray final : public QObject {
    Q_OBJECT

public:
    // `model` and `theme` must outlive the extra.
    Tray(TrayMenuModel &model, Theme &theme, QObject *parent = nullptr);
    ~Tray() override;

    bool isShown() const { return m_tray != nullptr; }
    // Whether the extra waits for a tray's watcher to appear on the session bus.
    bool isWaitingForTray() const { return m_trayWatch != nullptr; }
    TrayMenu &menu() const { return *m_menu; }

    // The theme's symbolic mark, which the panel tints to its own colours; where the icon theme
    // lacks it, the fallback mark.
    static QIcon icon();
    // The mark, 18 by 18, in a dark ink with a light rim: it stands out on light and dark panels
    // alike, whatever scheme the application shows.
    static QIcon fallbackIcon();
    static QString symbolicIconName();

private Q_SLOTS:
    // Shows the icon once a tray host has registered with the bus's watcher.
    void showWhenHosted();

private:
    void show();

    std::unique_ptr<TrayMenu> m_menu;
    QSystemTrayIcon *m_tray = nullptr;
    StatusNotifierWatch *m_trayWatch = nullptr;
};
