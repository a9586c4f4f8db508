#pragma once

#include <QLoggingCategory>
#include <QString>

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

QtMsgType messageType(Level level);
bool isEnabled(const QLoggingCategory &category, Level level);
void write(const QLoggingCategory &category, Level level, const QString &message);

// Messages use %1, %2, ... for their text arguments.
template <class... Args>
void log(const QLoggingCategory &category, Level level, const char *format, const Args &...args)
{
    if (!isEnabled(category, level))
        return;
    QString message = QString::fromUtf8(format);
    if constexpr (sizeof...(Args) > 0)
        message = message.arg(args...);
    write(category, level, message);
}

template <class... Args>
void info(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Default, format, args...);
}
template <class... Args>
void error(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Error, format, args...);
}
template <class... Args>
void fault(const QLoggingCategory &category, const char *format, const Args &...args)
{
    log(category, Level::Fault, format, args...);
}

} // namespace AppLog
