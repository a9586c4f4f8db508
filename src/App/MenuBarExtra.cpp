/*
 * Puts up the tray icon and attaches its menu, as soon as the desktop offers a tray. The
 * constructor tries at once, and a timer repeats the attempt until it succeeds or the attempts run
 * out. The menu is created up front and exists with or without an icon.
 */
#include "App/MenuBarExtra.h"

#include "App/MenuBarMenu.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Views/NamedImages.h"
#include "Views/Theme.h"

#include <QSystemTrayIcon>

namespace {

// The first attempt is made at construction, so the tenth and last falls about 27 seconds later
// (nine waits of 3 seconds).
constexpr int maximumAttempts = 10;
constexpr int retryIntervalMs = 3000;

} // namespace

MenuBarExtra::MenuBarExtra(MenuBarMenuModel &model, Theme &theme, QObject *parent)
    : QObject(parent), m_theme(theme), m_menu(std::make_unique<MenuBarMenu>(model))
{
    m_retry.setInterval(retryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &MenuBarExtra::tryShow);
    tryShow();
}

MenuBarExtra::~MenuBarExtra()
{
    // Deleted before the members go, because the icon points to m_menu without owning it.
    delete m_tray;
}

QIcon MenuBarExtra::icon(ColorScheme scheme)
{
    // Template art: dark on a light panel, light on a dark one.
    const QColor tint = Theme::color(scheme, ThemeColor::label);
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0})
        icon.addPixmap(NamedImages::templatePixmap(QStringLiteral("CobblestrandMenuBarIcon"), QSizeF(18, 18), tint, ratio));
    return icon;
}

void MenuBarExtra::tryShow()
{
    if (m_tray)
        return;
    ++m_attempts;
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // Logged for the first attempt only, so the retries don't repeat the message.
        if (m_attempts == 1)
            AppLog::info(AppLog::shell(), "No system tray now; its menu's entries stay in the main window.");
        if (m_attempts < maximumAttempts)
            m_retry.start();
        else
            m_retry.stop();
        return;
    }
    m_retry.stop();
    m_tray = new QSystemTrayIcon(icon(m_theme.scheme()));
    m_tray->setToolTip(AppInfo::displayName());
    m_tray->setContextMenu(m_menu.get());
    // The icon is the context object, so this ends with it and never reaches a deleted icon.
    connect(&m_theme, &Theme::schemeChanged, m_tray, [this](ColorScheme scheme) { m_tray->setIcon(icon(scheme)); });
    // A left click opens the same menu, as the panel icons of other applications do.
    connect(m_tray, &QSystemTrayIcon::activated, m_menu.get(), [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            m_menu->popup(m_tray->geometry().bottomLeft());
    });
    m_tray->show();
}
