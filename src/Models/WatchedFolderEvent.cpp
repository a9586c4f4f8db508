/*
 * Gives the display text of each file event, and an empty string for a value outside the
 * enumeration.
 */
#include "Models/WatchedFolderEvent.h"

QString label(WatchedFolderEvent event)
{
    switch (event) {
    case WatchedFolderEvent::fileAdded:
        return QStringLiteral("File added");
    case WatchedFolderEvent::fileUpdated:
        return QStringLiteral("File updated");
    case WatchedFolderEvent::fileDeleted:
        return QStringLiteral("File deleted");
    }
    return QString();
}
