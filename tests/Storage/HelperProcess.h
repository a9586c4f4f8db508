#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

// A helper program of the storage tests in a process of its own, talked to line by line. Killed when
// it is destroyed still running.
class HelperProcess {
public:
    HelperProcess(const QString &program, const QStringList &arguments)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
    }
    ~HelperProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    HelperProcess(const HelperProcess &) = delete;
    HelperProcess &operator=(const HelperProcess &) = delete;

    bool started() { return m_process.waitForStarted(10000); }
    void send(const QString &line) { m_process.write((line + QLatin1Char('\n')).toUtf8()); }
    // Closes its standard input and waits for it to end by itself.
    bool finish()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(60000) && m_process.exitStatus() == QProcess::NormalExit &&
               m_process.exitCode() == 0;
    }
    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

    // The next line it prints, or an empty one when none came before the deadline (or it ended).
    QString nextLine(const QDeadlineTimer &deadline = QDeadlineTimer(60000))
    {
        for (;;) {
            const qsizetype end = m_pending.indexOf('\n');
            if (end >= 0) {
                const QString line = QString::fromUtf8(m_pending.left(end));
                m_pending.remove(0, end + 1);
                return line;
            }
            if (deadline.hasExpired())
                return {};
            if (!m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1))) &&
                m_process.state() == QProcess::NotRunning && m_process.bytesAvailable() == 0)
                return {};
            m_pending += m_process.readAllStandardOutput();
        }
    }

private:
    QProcess m_process;
    QByteArray m_pending;
};
