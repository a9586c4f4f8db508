#include "Utilities/AppLog.h"

#include "Utilities/AppInfo.h"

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
    // The bidirectional controls and marks too: they reorder what follows them on screen.
    const auto needsEscape = [](char16_t c) {
        return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || c == 0x061c ||
               c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
    };
    if (std::none_of(text.begin(), text.end(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text.toString();
    QString result;
    result.reserve(text.size() + 16);
    for (const QChar character : text) {
        const char16_t c = character.unicode();
        if (!needsEscape(c)) {
            result.append(character);
            continue;
        }
        switch (c) {
        case u'\n':
            result.append(QLatin1String("\\n"));
            break;
        case u'\r':
            result.append(QLatin1String("\\r"));
            break;
        case u'\t':
            result.append(QLatin1String("\\t"));
            break;
        default:
            if (c <= 0xff)
                result.append(QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0')));
            else
                result.append(QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0')));
        }
    }
    return result;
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
