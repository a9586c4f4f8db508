/*
 * Writes a log line when folder watching is switched on or off, and does nothing else.
 */
#include "App/StandInFolderWatcher.h"

#include "Utilities/AppLog.h"

void StandInFolderWatcher::reload()
{
    AppLog::info(AppLog::triggers(), "Folder watching is on; watched folders start with the folder watcher.");
}

void StandInFolderWatcher::stop()
{
    AppLog::info(AppLog::triggers(), "Folder watching is off.");
}
