#include "Storage/AppDatabase.h"

// Stand-in until the schema migrations are merged in.
DatabaseMigrator AppDatabase::migrator()
{
    return DatabaseMigrator();
}
