#pragma once

#include <QLoggingCategory>
#include <QString>

#include <type_traits>

// The application's diagnostics, written through Qt's logging under "<bundle id>.<category>".
// Levels map as: fault -> critical, error -> warning, default -> info. A message is formatted
// only when its level is enabled for the category.
namespace AppLog {

QString subsystem();

const QLoggingCategory &adapters();
const QLoggingCategory &execution();
const QLoggingCategory &storage();
const QLoggingCategory &triggers();
const QLoggingCategory &updates();
// The application shell: single instance, hot keys, windows.
const QLoggingCategory &shell();

enum class Level { Default, Error, Fault };

// Text from outside (a link, a tool's output) as ShownText::escaped writes it, so that it cannot break
// a log line, send terminal sequences or show its words in another order.
QString escapedControls(QStringView text);

namespace detail {
// Every text argument is escaped; numbers pass as they are.
inline QString logArgument(const QString &text)
{
    return escapedControls(text);
}
inline QString logArgument(QStringView text)
{
    return escapedControls(text);
}
inline QString logArgument(QLatin1StringView text)
{
    return escapedControls(QString(text));
}
inline QString logArgument(QChar character)
{
    return escapedControls(QStringView(&character, 1));
}
inline QString logArgument(const char *text)
{
    return escapedControls(QString::fromUtf8(text));
}
inline QString logArgument(const QByteArray &text)
{
    return escapedControls(QString::fromUtf8(text));
}
template <class T> const T &logArgument(const T &value)
{
    static_assert(std::is_arithmetic_v<T>, "log arguments are text or numbers");
    return value;
}
} // namespace detail

QtMsgType messageType(Level level);
bool isEnabled(const QLoggingCategory &category, Level level);
void write(const QLoggingCategory &category, Level level, const QString &message);

// Messages use %1, %2, ... for their arguments; text arguments are escaped (escapedControls).
template <class... Args>
void log(const QLoggingCategory &category, Level level, const char *format, const Args &...args)
{
    if (!isEnabled(category, level))
        return;
    QString message = QString::fromUtf8(format);
    if constexpr (sizeof...(Args) > 0)
        message = message.arg(detail::logArgument(args)...);
    write(category, level, message);
}

template <class... Args> void info(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Default, format, args...);
}
template <class... Args> void error(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Error, format, args...);
}
template <class... Args> void fault(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Fault, format, args...);
}

} // namespace AppLog
