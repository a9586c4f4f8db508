#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"
#include "Utilities/KeychainStore.h"

#include <QString>

#include <functional>

// What opening the library takes from outside. Every field left empty means the real thing: the
// user's keyring, the real file system, the default location in the data folder and the system's
// temporary folder. Tests set them to run the opening and its recovery in throw-away places.
struct AppDatabaseEnvironment {
    KeychainStore *keychain = nullptr;
    FileOperations *files = nullptr;
    // Works out (and creates) the folder of the default location and returns the file's path.
    std::function<Expected<QString, FileError>()> defaultDatabaseURL;
    // Where a temporary recovery library is made.
    QString temporaryFolder;
    // Called on the opening's thread when the file needs migrations it has not had: what the
    // opening does then may take long on a large library.
    std::function<void()> updatingLibrary;

    KeychainStore &keychainStore() const;
    FileOperations &fileOperations() const;
    Expected<QString, FileError> databaseLocation() const;
    QString temporaryLocation() const;
};
