#pragma once

#include "Storage/Sql/DatabaseMigrator.h"

// The library database.
class AppDatabase {
public:
    // The library's schema migrations, in the order they run. Their identifiers are stored in
    // every library file: never rename, reorder or remove one; add new ones at the end.
    static DatabaseMigrator migrator();
};
