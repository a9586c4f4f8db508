/*
 * Creates the process-wide settings store on the first call to standard() and returns that same
 * object afterwards.
 */
#include "Services/Settings/SettingsStore.h"

#include "Services/Settings/QSettingsStore.h"

SettingsStore::~SettingsStore() = default;

SettingsStore &SettingsStore::standard()
{
    static QSettingsStore store(QStringLiteral("Vellumcraft"), QStringLiteral("Vellumcraft"));
    return store;
}
