#pragma once

#include "Storage/Sql/DatabaseMigrator.h"

// The library's schema migrations (AppDatabase::migrator hands them to the opening).
namespace LibraryMigrations {

// The migrations in the order they run. Their identifiers are stored in every library file: never
// rename, reorder or remove one; add new ones at the end.
DatabaseMigrator migrator();

} // namespace LibraryMigrations
