#pragma once

#include <QString>

// Fixed facts about the running application. Each value is worked out once, on first use.
namespace AppInfo {

// The reverse-domain identifier used when the application carries none of its own.
inline constexpr const char *fallbackBundleIdentifier = "app.vellumcraft.Vellumcraft";

// The application's identifier: its organisation domain reversed, followed by its name
// ("vellumcraft.app" + "Vellumcraft" gives "app.vellumcraft.Vellumcraft"); the fallback without one.
QString bundleIdentifier();
// The display name, else the application name, else the product name.
QString displayName();
QString productName();
QString lockFileName();

// The same rules on explicit metadata, so they can be checked without a running application.
QString bundleIdentifierFrom(const QString &organizationDomain, const QString &applicationName);
QString displayNameFrom(const QString &displayName, const QString &applicationName);

} // namespace AppInfo
