/*
 * Supplies the single user-defaults store of the process, built when standard() is first called
 * and shared by later callers.
 */
#include "Services/Settings/UserDefaultsStore.h"

#include "Services/Settings/QSettingsUserDefaultsStore.h"

UserDefaultsStore::~UserDefaultsStore() = default;

UserDefaultsStore &UserDefaultsStore::standard()
{
    static QSettingsUserDefaultsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
    return store;
}
