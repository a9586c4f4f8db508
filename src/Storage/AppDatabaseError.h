#pragma once

#include "Storage/Sql/DatabaseError.h"
#include "Utilities/FileError.h"
#include "Utilities/KeychainStore.h"

#include <QString>

#include <variant>

// Why opening the library failed: the error of the failing step, unchanged, with the step it came
// from. The step decides what recovery may do with the files (see DatabaseRecovery).
struct AppDatabaseError {
    enum class Stage {
        location,   // working out or creating the folder of the file
        key,        // reading, creating or saving the passphrase
        conversion, // encrypting a plaintext library (its own files and connections)
        library,    // opening, migrating, re-indexing or seeding the library file under its passphrase
    };

    // The keyring holds no passphrase (or a blank one) while an encrypted library exists.
    struct MissingKey {
        QString description() const;
    };

    using Cause = std::variant<FileError, KeychainStoreError, DatabaseError, MissingKey>;

    Stage stage = Stage::location;
    Cause cause;

    AppDatabaseError(Stage stage, Cause cause) : stage(stage), cause(std::move(cause)) {}

    const FileError *fileError() const { return std::get_if<FileError>(&cause); }
    const KeychainStoreError *keychainError() const { return std::get_if<KeychainStoreError>(&cause); }
    const DatabaseError *databaseError() const { return std::get_if<DatabaseError>(&cause); }
    bool isMissingKey() const { return std::holds_alternative<MissingKey>(cause); }

    // The user-facing description of the underlying error.
    QString description() const;

    // Whether the library file itself, opened or read under the passphrase that was obtained, turned
    // out not to be a database or to be corrupt. This is the only failure that allows moving the
    // files aside: everything else (keyring, busy, I/O, full disk, permissions, a failing migration or
    // conversion) says nothing about the file.
    bool showsUnreadableLibrary() const;
};
