#pragma once

#include <QString>
#include <QTemporaryDir>

// A temporary folder for small shell scripts and the files they leave behind (pids, signal times),
// which let a test see what happened inside a child process.
class ScriptFolder {
public:
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Writes "#!/bin/sh" + body as an executable file and returns its path.
    QString writeScript(const QString &name, const QString &body) const;
    // Writes `content` with the given permission bits (octal, as chmod takes them).
    QString writeFile(const QString &name, const QByteArray &content, int mode = 0644) const;
    QString makeFolder(const QString &name) const;

    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;
    // Waits (up to `timeoutMs`) until the file exists and is not empty.
    bool waitForFile(const QString &name, int timeoutMs = 5000) const;

private:
    QTemporaryDir m_dir;
};
