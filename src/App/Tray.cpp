#include "App/Tray.h"

#include "App/StatusNotifierWatch.h"
#include "App/TrayMenu.h"
#include "App/linux/X11WindowHints.h"
#include "Utilities/AppInfo.h"
#include "Utilities/AppLog.h"
#include "Views/Style/NamedImages.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QSystemTrayIcon>

// The panel's colours are not the application's: the tray icon does not follow the theme.
Tray::Tray(TrayMenuModel &model, Theme &, QObject *parent)
    : QObject(parent), m_menu(std::make_unique<TrayMenu>(model))
{
    // Qt decides once per process, at its first look for a tray, whether its icon speaks to a
    // watcher on the bus; a watcher that came later would never be used. So Qt looks only once a
    // watcher (or an X11 tray) is there.
    m_trayWatch = new StatusNotifierWatch(this);
    if (m_trayWatch->isWatching()) {
        connect(m_trayWatch, &StatusNotifierWatch::trayMayHaveAppeared, this, &Tray::showWhenHosted);
    } else {
        delete m_trayWatch;
        m_trayWatch = nullptr;
    }
    if (X11WindowHints::systemTrayRunning())
        show();
    else
        showWhenHosted();
    if (!m_tray)
        AppLog::info(AppLog::shell(), "No system tray now; its menu's entries stay in the main window.");
}

Tray::~Tray()
{
    delete m_tray;
}

QString Tray::symbolicIconName()
{
    return AppInfo::bundleIdentifier() + QStringLiteral("-symbolic");
}

QIcon Tray::icon()
{
    return QIcon::fromTheme(symbolicIconName(), fallbackIcon());
}

QIcon Tray::fallbackIcon()
{
    const QString name = QStringLiteral("CobblestrandMenuBarIcon");
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        // The art a little inset, so that the rim fits; the rim is the ink grown by a pixel.
        const QPixmap rim =
            NamedImages::templatePixmap(name, QSizeF(16, 16), QColor(0xFA, 0xFA, 0xFA), ratio);
        const QPixmap ink =
            NamedImages::templatePixmap(name, QSizeF(16, 16), QColor(0x1D, 0x1D, 0x1F), ratio);
        QPixmap mark(QSize(qRound(18 * ratio), qRound(18 * ratio)));
        mark.setDevicePixelRatio(ratio);
        mark.fill(Qt::transparent);
        {
            QPainter painter(&mark);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            for (const QPointF offset : {QPointF(0, 1), QPointF(2, 1), QPointF(1, 0), QPointF(1, 2),
                                         QPointF(0, 0), QPointF(2, 2), QPointF(0, 2), QPointF(2, 0)})
                painter.drawPixmap(offset, rim);
            painter.drawPixmap(QPointF(1, 1), ink);
        }
        icon.addPixmap(mark);
    }
    return icon;
}

void Tray::showWhenHosted()
{
    if (!m_tray && StatusNotifierWatch::hostRegistered())
        show();
}

void Tray::show()
{
    if (m_tray || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    if (m_trayWatch) {
        // Qt's icon follows the watcher from here on, through restarts of the panel too.
        m_trayWatch->deleteLater();
        m_trayWatch = nullptr;
    }
    m_tray = new QSystemTrayIcon(icon());
    m_tray->setToolTip(AppInfo::displayName());
    m_tray->setContextMenu(m_menu.get());
    // A left click opens the same menu, as the panel icons of other applications do.
    connect(m_tray, &QSystemTrayIcon::activated, m_menu.get(),
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger)
                    m_menu->popup(m_tray->geometry().bottomLeft());
            });
    m_tray->show();
}
