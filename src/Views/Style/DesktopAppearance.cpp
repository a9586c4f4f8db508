#include "Views/Style/DesktopAppearance.h"

#include "Views/Style/linux/PortalDesktopAppearance.h"

DesktopAppearance::~DesktopAppearance() = default;

std::unique_ptr<DesktopAppearance> DesktopAppearance::create(QObject *parent)
{
    return std::make_unique<PortalDesktopAppearance>(QDBusConnection::sessionBus(), parent);
}
