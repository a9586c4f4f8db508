#include "Utilities/SystemLog.h"

#include "Utilities/AppLog.h"
#include "Utilities/CredentialShapes.h"
#include "Utilities/DataFolder.h"
#include "Utilities/FolderCreation.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A datagram larger than the socket takes is refused; the message is cut to this and sent again.
constexpr qsizetype shortenedMessageBytes = 32 * 1024;

void appendField(QByteArray &record, const char *name, const QByteArray &value)
{
    record.append(name);
    if (!value.contains('\n')) {
        record.append('=').append(value).append('\n');
        return;
    }
    // The binary form: the name, a line break, the length as 64-bit little endian, the bytes.
    record.append('\n');
    quint64 size = quint64(value.size());
    for (int i = 0; i < 8; ++i, size >>= 8)
        record.append(char(size & 0xff));
    record.append(value).append('\n');
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

QMutex installMutex;
std::atomic<SystemLog *> installed{nullptr};
QtMessageHandler previousHandler = nullptr;

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // The log is never deleted while installed: a record from any thread finds it whole.
    SystemLog *log = installed.load();
    if (log)
        log->write(type, context.category, message);
}

} // namespace

SystemLog::Options SystemLog::defaults()
{
    Options options;
    options.journalSocket = QString::fromLatin1(defaultJournalSocket);
    options.folder = DataFolder::stateLocation();
    const bool forced = qEnvironmentVariableIntValue("QT_FORCE_STDERR_LOGGING") != 0;
    options.toStderr = forced || ::isatty(STDERR_FILENO) == 1;
    options.toSystem = !forced;
    return options;
}

SystemLog::SystemLog(Options options) : m_options(std::move(options))
{
    if (m_options.toSystem)
        connectJournal();
}

SystemLog::~SystemLog()
{
    if (m_journal >= 0)
        ::close(m_journal);
    if (m_file >= 0)
        ::close(m_file);
}

int SystemLog::priority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 2;
    case QtFatalMsg:
        return 1;
    }
    return 6;
}

QByteArray SystemLog::journalRecord(QtMsgType type, const char *category, const QString &message)
{
    QByteArray record;
    appendField(record, "PRIORITY", QByteArray::number(priority(type)));
    appendField(record, "SYSLOG_IDENTIFIER", identifier);
    if (category)
        appendField(record, "QT_CATEGORY", category);
    appendField(record, "MESSAGE", message.toUtf8());
    return record;
}

QString SystemLog::filePath() const
{
    return QDir(m_options.folder).filePath(QLatin1String(fileName));
}

bool SystemLog::connectJournal()
{
    if (m_journal >= 0) {
        ::close(m_journal);
        m_journal = -1;
    }
    const QByteArray path = QFile::encodeName(m_options.journalSocket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return false;
    }
    // A stalled journal must not stall the GUI thread for long.
    const timeval timeout{0, 100 * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    m_journal = fd;
    return true;
}

bool SystemLog::sendToJournal(const QByteArray &record)
{
    // A journal that restarted takes a new connection; one that went away leaves the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_journal < 0 && (attempt > 0 || !connectJournal()))
            return false;
        if (::send(m_journal, record.constData(), size_t(record.size()), MSG_NOSIGNAL) >= 0)
            return true;
        if (errno == EMSGSIZE || errno == ENOBUFS || errno == EAGAIN)
            return false;
        if (!connectJournal())
            return false;
    }
    return false;
}

bool SystemLog::openFile()
{
    if (m_file >= 0)
        return true;
    if (m_fileFailed)
        return false;
    // The folder and the file are the user's alone: the log may name their files and prompts.
    if (!FolderCreation::makePath(m_options.folder, 0777)) {
        m_fileFailed = true;
        return false;
    }
    ::chmod(QFile::encodeName(m_options.folder).constData(), 0700);
    m_file = ::open(QFile::encodeName(filePath()).constData(),
                    O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_file < 0) {
        m_fileFailed = true;
        return false;
    }
    struct stat status {};
    m_fileSize = ::fstat(m_file, &status) == 0 ? qint64(status.st_size) : 0;
    return true;
}

void SystemLog::writeToFile(QtMsgType type, const char *category, const QString &message)
{
    // One record, one line: Qt's own messages may span several.
    QByteArray line = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                      levelName(type) + ' ' + (category ? category : "default") + ": " +
                      AppLog::escapedControls(message).toUtf8();
    if (line.size() + 1 > m_options.fileCap)
        line.truncate(qMax<qsizetype>(0, m_options.fileCap - 1));
    line.append('\n');
    if (!openFile())
        return;
    if (m_fileSize > 0 && m_fileSize + line.size() > m_options.fileCap) {
        // One earlier file is kept; the one before it goes.
        ::close(m_file);
        m_file = -1;
        const QByteArray current = QFile::encodeName(filePath());
        ::rename(current.constData(), (current + ".1").constData());
        if (!openFile())
            return;
    }
    const char *data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(m_file, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        data += written;
        left -= written;
        m_fileSize += written;
    }
}

void SystemLog::write(QtMsgType type, const char *category, const QString &text)
{
    // Every record, Qt's own included, passes the credential rule before it leaves the process.
    const QString message = CredentialShapes::redacted(text);
    QMutexLocker lock(&m_mutex);
    if (m_options.toStderr) {
        const QMessageLogContext context(nullptr, 0, nullptr, category);
        const QByteArray text = qFormatLogMessage(type, context, message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", text.constData());
        std::fflush(stderr);
    }
    if (!m_options.toSystem)
        return;
    QByteArray record = journalRecord(type, category, message);
    if (sendToJournal(record))
        return;
    if (m_journal >= 0 && record.size() > shortenedMessageBytes) {
        record =
            journalRecord(type, category, message.left(shortenedMessageBytes / 4) + QStringLiteral(" …"));
        if (sendToJournal(record))
            return;
    }
    writeToFile(type, category, message);
}

void SystemLog::install(std::unique_ptr<SystemLog> log)
{
    QMutexLocker lock(&installMutex);
    if (log) {
        // An earlier log is left alive: another thread may still be inside it.
        const bool first = installed.exchange(log.release()) == nullptr;
        const QtMessageHandler replaced = qInstallMessageHandler(handleMessage);
        if (first)
            previousHandler = replaced;
        return;
    }
    if (installed.load()) {
        // Only once nothing logs any more (a test's end): the log goes with the handler.
        qInstallMessageHandler(previousHandler);
        SystemLog *earlier = installed.exchange(nullptr);
        previousHandler = nullptr;
        delete earlier;
    }
}

void SystemLog::installDefault()
{
    install(std::make_unique<SystemLog>(defaults()));
}
