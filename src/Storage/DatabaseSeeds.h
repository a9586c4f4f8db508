#pragma once

#include "Models/Snippet.h"
#include "Storage/Sql/DatabaseConnection.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QString>

// What every library holds: a default project, the prompts of the seed catalogue (once per
// catalogue version) and the built-in snippets.
namespace DatabaseSeeds {

// The version of the catalogue in :/seed-prompts.json, kept in app_metadata once applied.
inline constexpr const char *promptSeedCatalogVersion = "2026-04-25-simple-prompts-v1";
inline constexpr const char *promptSeedCatalogVersionKey = "promptSeedCatalogVersion";
inline constexpr const char *defaultCataloguePath = ":/seed-prompts.json";

} // namespace DatabaseSeeds

// Seeds the library on the writer connection, inside the caller's write transaction (the opening's
// one write), so a failure leaves no seeded row. A missing, unreadable or undecodable catalogue
// counts as an empty one; its version is still recorded. A seed never fails over its code: it takes
// the first free variant of its name's slug among the codes already stored.
Expected<void, DatabaseError>
seedDatabase(DatabaseConnection &db,
             const QString &cataloguePath = QString::fromLatin1(DatabaseSeeds::defaultCataloguePath));

// Inserts each built-in snippet whose code key no snippet holds.
Expected<void, DatabaseError> seedBuiltInSnippets(DatabaseConnection &db);

// The four built-in snippets, made once per process (same ids and times on every call).
const QList<Snippet> &builtInSnippets();
