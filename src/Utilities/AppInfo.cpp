#include "Utilities/AppInfo.h"

#include <QCoreApplication>
#include <QStringList>
#include <QVariant>

namespace AppInfo {

QString bundleIdentifierFrom(const QString &organizationDomain, const QString &applicationName)
{
    const QString domain = organizationDomain.trimmed();
    const QString name = applicationName.trimmed();
    if (domain.isEmpty() || name.isEmpty())
        return QString::fromLatin1(fallbackBundleIdentifier);
    QStringList parts = domain.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    parts.append(name);
    return parts.join(QLatin1Char('.'));
}

QString displayNameFrom(const QString &displayName, const QString &applicationName)
{
    if (!displayName.isEmpty())
        return displayName;
    if (!applicationName.isEmpty())
        return applicationName;
    return productName();
}

QString bundleIdentifier()
{
    // The names are static: set before the application object exists, they already count, which
    // the library's keyring item needs when the library opens first.
    static const QString value =
        bundleIdentifierFrom(QCoreApplication::organizationDomain(), QCoreApplication::applicationName());
    return value;
}

QString displayName()
{
    static const QString value = [] {
        QString display;
        QString name;
        if (auto *app = QCoreApplication::instance()) {
            // A GUI application has a display name property; a core one has not.
            const QVariant property = app->property("applicationDisplayName");
            if (property.metaType().id() == QMetaType::QString)
                display = property.toString();
            name = QCoreApplication::applicationName();
        }
        return displayNameFrom(display, name);
    }();
    return value;
}

QString productName()
{
    return QStringLiteral("Vellumcraft");
}

QString lockFileName()
{
    return QStringLiteral("Vellumcraft.lock");
}

} // namespace AppInfo
