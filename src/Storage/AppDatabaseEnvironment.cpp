#include "Storage/AppDatabaseEnvironment.h"

#include "Storage/AppDatabase.h"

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
    return defaultDatabaseURL ? defaultDatabaseURL() : AppDatabase::defaultDatabaseURL(fileOperations());
}

QString AppDatabaseEnvironment::temporaryLocation() const
{
    return temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder;
}
