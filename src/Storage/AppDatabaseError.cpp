/*
 * Turns the stored cause into text and into the verdict by which the opening decides how to leave
 * the files.
 */
#include "Storage/AppDatabaseError.h"

QString AppDatabaseError::MissingKey::description() const
{
    return QStringLiteral("The key of the library is missing from the keyring.");
}

QString AppDatabaseError::description() const
{
    return std::visit([](const auto &error) { return error.description(); }, cause);
}

bool AppDatabaseError::showsUnreadableLibrary() const
{
    const DatabaseError *error = databaseError();
    // A corrupt-file error from any other stage gives false.
    return stage == Stage::library && error && (error->isNotADatabase() || error->isCorrupt());
}
