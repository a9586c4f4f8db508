#pragma once

#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <memory>

// Where the application's log records go: the systemd journal through its native datagram socket
// (identifier "vellumcraft", PRIORITY from the level, the category as QT_CATEGORY), and stderr when
// it is a terminal. Only where no journal is reachable do records go to a size-capped file under
// $XDG_STATE_HOME/Vellumcraft/, rotated once at its cap. Every record is written with its
// credential-shaped parts redacted (CredentialShapes). Thread safe.
class SystemLog {
public:
    static constexpr const char *identifier = "vellumcraft";
    static constexpr const char *defaultJournalSocket = "/run/systemd/journal/socket";
    static constexpr const char *fileName = "Vellumcraft.log";

    struct Options {
        QString journalSocket;
        // The folder of the fallback file.
        QString folder;
        qint64 fileCap = 1024 * 1024;
        bool toStderr = false;
        // The journal, or the file without one.
        bool toSystem = true;
    };
    // The real socket, $XDG_STATE_HOME/Vellumcraft (~/.local/state without it), and stderr when it is
    // a terminal or QT_FORCE_STDERR_LOGGING asks for it; that variable (Qt's own) also keeps the
    // records out of the journal and the file, as it does for Qt's own log backends.
    static Options defaults();

    explicit SystemLog(Options options);
    ~SystemLog();
    SystemLog(const SystemLog &) = delete;
    SystemLog &operator=(const SystemLog &) = delete;

    void write(QtMsgType type, const char *category, const QString &message);
    // The journal's priority for a Qt message type (syslog levels, as Qt's own journald backend).
    static int priority(QtMsgType type);
    // One record in the journal's native format; values with a line break use its binary form.
    static QByteArray journalRecord(QtMsgType type, const char *category, const QString &message);
    QString filePath() const;

    // Routes Qt's messages (ours and Qt's own) to `log` for the rest of the process; null restores
    // the handler that was there before and drops the log installed earlier.
    static void install(std::unique_ptr<SystemLog> log);
    static void installDefault();

private:
    bool connectJournal();
    bool sendToJournal(const QByteArray &record);
    void writeToFile(QtMsgType type, const char *category, const QString &message);
    bool openFile();

    Options m_options;
    QMutex m_mutex;
    int m_journal = -1;
    int m_file = -1;
    qint64 m_fileSize = 0;
    bool m_fileFailed = false;
};
