/*
 * Each accessor answers with the field that was set or, when it is empty, with the system's own,
 * and decides this anew at every call.
 */
#include "Storage/AppDatabaseEnvironment.h"

#include "Utilities/DataFolder.h"

#include <QDir>

KeychainStore &AppDatabaseEnvironment::keychainStore() const
{
    return keychain ? *keychain : KeychainStore::system();
}

FileOperations &AppDatabaseEnvironment::fileOperations() const
{
    return files ? *files : FileOperations::system();
}

Expected<QString, FileError> AppDatabaseEnvironment::databaseLocation() const
{
    // The default location uses the file operations chosen above, so a replaced file system covers
    // it too.
    return defaultDatabaseURL ? defaultDatabaseURL() : DataFolder::libraryLocation(fileOperations());
}

QString AppDatabaseEnvironment::temporaryLocation() const
{
    return temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder;
}
