/*
 * Passes addresses to the desktop through QDesktopServices and drops its result.
 */
#include "Views/Presenters/UrlOpener.h"

#include <QDesktopServices>

void DesktopUrlOpener::openUrl(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
