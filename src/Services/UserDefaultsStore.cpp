/*
 * Gives callers one shared settings store, built on the first call of standard().
 */
#include "Services/UserDefaultsStore.h"

#include "Services/QSettingsUserDefaultsStore.h"

UserDefaultsStore::~UserDefaultsStore() = default;

UserDefaultsStore &UserDefaultsStore::standard()
{
    static QSettingsUserDefaultsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
    return store;
}
