/*
 * Starts the probe program and turns its standard output into whole lines in m_lines. Output is
 * collected only when a waiting or querying method calls readLines(), so lines() shows the state
 * as of the last such call. Lines are never removed, so a search can find one that an earlier
 * search already returned.
 */
#include "ProbeProcess.h"

#include <QDeadlineTimer>

#include <csignal>

ProbeProcess::ProbeProcess(const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(VC_INSTANCE_PROBE), arguments);
    m_process.waitForStarted(10000);
}

ProbeProcess::~ProbeProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// Bytes after the last newline wait in m_pending: "ab\ncd" adds "ab" and keeps "cd" until its
// newline arrives. Decoding whole lines also keeps a multi-byte character from being split.
void ProbeProcess::readLines()
{
    m_pending += m_process.readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        m_lines.append(QString::fromUtf8(m_pending.left(end)));
        m_pending.remove(0, end + 1);
    }
}

QString ProbeProcess::waitForLine(const QString &prefix, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Starts at the first stored line on each call, then skips those already compared in this one.
    qsizetype checked = 0;
    while (true) {
        readLines();
        for (; checked < m_lines.size(); ++checked) {
            if (m_lines.at(checked).startsWith(prefix))
                return m_lines.at(checked);
        }
        if (deadline.hasExpired())
            return {};
        if (!m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)))) {
            if (m_process.state() == QProcess::NotRunning) {
                // The last output can arrive together with the exit, so it is read once more
                // before giving up.
                readLines();
                for (; checked < m_lines.size(); ++checked) {
                    if (m_lines.at(checked).startsWith(prefix))
                        return m_lines.at(checked);
                }
                return {};
            }
        }
    }
}

bool ProbeProcess::hasLine(const QString &prefix)
{
    readLines();
    for (const QString &line : std::as_const(m_lines)) {
        if (line.startsWith(prefix))
            return true;
    }
    return false;
}

bool ProbeProcess::waitForExit(int timeoutMs)
{
    const bool finished = m_process.waitForFinished(timeoutMs);
    readLines();
    return finished;
}
