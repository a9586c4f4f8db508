#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// Typed values over the byte store, for the few preferences kept beside the settings record. A
// missing or unreadable value reads as false or as an empty list.
namespace SettingsValues {

// Stored as "true" or "false"; "true" and "1" read as true.
bool boolValue(const SettingsStore &store, const QString &key);
void setBool(SettingsStore &store, const QString &key, bool value);

// Stored as a JSON array of strings; entries that are no string are left out when reading.
QStringList stringList(const SettingsStore &store, const QString &key);
void setStringList(SettingsStore &store, const QString &key, const QStringList &values);

} // namespace SettingsValues
