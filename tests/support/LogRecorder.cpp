/*
 * Catches Qt's log messages through a static handler that finds its recorder in a global pointer,
 * because Qt's handler is a plain function without a context argument. The handler appends under
 * the recorder's mutex and the queries read under the same one, so threads may log while a test
 * looks. Messages are not passed on to the previous handler.
 */
#include "support/LogRecorder.h"

#include <atomic>

namespace {
std::atomic<LogRecorder *> current{nullptr};
}

LogRecorder::LogRecorder()
{
    // Set before the handler is installed, so that the first message already finds its recorder.
    current.store(this);
    m_previous = qInstallMessageHandler(&LogRecorder::handler);
}

LogRecorder::~LogRecorder()
{
    qInstallMessageHandler(m_previous);
    current.store(nullptr);
}

void LogRecorder::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    LogRecorder *recorder = current.load();
    if (!recorder)
        return;
    QMutexLocker lock(&recorder->m_mutex);
    // A message without a category is filed under "default".
    recorder->m_entries.append(
        {QString::fromUtf8(context.category ? context.category : "default"), type, message});
}

QList<LogRecorder::Entry> LogRecorder::entries() const
{
    QMutexLocker lock(&m_mutex);
    return m_entries;
}

QStringList LogRecorder::messages(const QLoggingCategory &category, AppLog::Level level) const
{
    const QString name = QString::fromUtf8(category.categoryName());
    const QtMsgType type = AppLog::messageType(level);
    QStringList result;
    QMutexLocker lock(&m_mutex);
    for (const Entry &entry : m_entries) {
        if (entry.category == name && entry.type == type)
            result.append(entry.message);
    }
    return result;
}

// Case-sensitive, and across all categories and levels.
bool LogRecorder::contains(const QString &fragment) const
{
    QMutexLocker lock(&m_mutex);
    for (const Entry &entry : m_entries) {
        if (entry.message.contains(fragment))
            return true;
    }
    return false;
}

void LogRecorder::clear()
{
    QMutexLocker lock(&m_mutex);
    m_entries.clear();
}
