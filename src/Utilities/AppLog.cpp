#include "Utilities/AppLog.h"

#include "Utilities/AppInfo.h"
#include "Utilities/ShownText.h"

#include <QMessageLogger>

#include <algorithm>

namespace AppLog {

namespace {

// The category keeps a pointer to its name, so the name lives as long as the category does.
struct Category {
    explicit Category(const char *name)
        : fullName((subsystem() + QLatin1Char('.') + QLatin1String(name)).toUtf8()),
          category(fullName.constData(), QtInfoMsg)
    {
    }
    QByteArray fullName;
    QLoggingCategory category;
};

} // namespace

QString subsystem()
{
    static const QString value = AppInfo::bundleIdentifier();
    return value;
}

const QLoggingCategory &adapters()
{
    static const Category c("adapters");
    return c.category;
}
const QLoggingCategory &execution()
{
    static const Category c("execution");
    return c.category;
}
const QLoggingCategory &storage()
{
    static const Category c("storage");
    return c.category;
}
const QLoggingCategory &triggers()
{
    static const Category c("triggers");
    return c.category;
}
const QLoggingCategory &updates()
{
    static const Category c("updates");
    return c.category;
}
const QLoggingCategory &shell()
{
    static const Category c("shell");
    return c.category;
}

QString escapedControls(QStringView text)
{
    return ShownText::escaped(text);
}

QtMsgType messageType(Level level)
{
    switch (level) {
    case Level::Fault:
        return QtCriticalMsg;
    case Level::Error:
        return QtWarningMsg;
    case Level::Default:
        break;
    }
    return QtInfoMsg;
}

bool isEnabled(const QLoggingCategory &category, Level level)
{
    return category.isEnabled(messageType(level));
}

void write(const QLoggingCategory &category, Level level, const QString &message)
{
    QMessageLogger logger(nullptr, 0, nullptr, category.categoryName());
    switch (level) {
    case Level::Fault:
        logger.critical("%s", qUtf8Printable(message));
        break;
    case Level::Error:
        logger.warning("%s", qUtf8Printable(message));
        break;
    case Level::Default:
        logger.info("%s", qUtf8Printable(message));
        break;
    }
}

} // namespace AppLog
