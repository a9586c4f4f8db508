#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One run of instance_probe, read line by line.
class ProbeProcess {
public:
    explicit ProbeProcess(const QStringList &arguments);
    ~ProbeProcess();

    // Waits for a line that starts with `prefix` and returns it; an empty string after `timeoutMs`.
    QString waitForLine(const QString &prefix, int timeoutMs = 10000);
    // Whether a line starting with `prefix` has arrived, without waiting (for QTRY_VERIFY, which
    // keeps this process's event loop running).
    bool hasLine(const QString &prefix);
    // Every line read so far.
    const QStringList &lines() const { return m_lines; }
    bool waitForExit(int timeoutMs = 10000);

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    void readLines();

    QProcess m_process;
    QByteArray m_pending;
    QStringList m_lines;
};
