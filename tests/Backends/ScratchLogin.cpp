/*
 * Saves three environment variables, points them into a temporary folder and puts the saved values
 * back on destruction. The setters act at once on the process environment or on the startup files,
 * so a shell started afterwards sees the change.
 */
#include "ScratchLogin.h"

#include <QFile>

namespace {

// A name's index here is also its index in m_saved, so the count must match that array and the
// loops' 3.
const char *const variables[] = {"HOME", "PATH", "SHELL"};

} // namespace

ScratchLogin::ScratchLogin()
{
    for (int i = 0; i < 3; ++i) {
        if (qEnvironmentVariableIsSet(variables[i]))
            m_saved[i] = qgetenv(variables[i]);
    }
    m_folder.makeFolder(QStringLiteral("home"));
    qputenv("HOME", QFile::encodeName(home()));
    setPath(QStringLiteral("/usr/bin:/bin"));
    setShell(QStringLiteral("/bin/bash"));
    setProfile(QString());
    setBashrc(QString());
}

ScratchLogin::~ScratchLogin()
{
    for (int i = 0; i < 3; ++i) {
        // A variable that was unset is unset again, instead of coming back as an empty string.
        if (m_saved[i])
            qputenv(variables[i], *m_saved[i]);
        else
            qunsetenv(variables[i]);
    }
}

QString ScratchLogin::home() const
{
    return m_folder.filePath(QStringLiteral("home"));
}

void ScratchLogin::setProfile(const QString &text) const
{
    m_folder.writeFile(QStringLiteral("home/.profile"), text.toUtf8());
}

void ScratchLogin::setBashrc(const QString &text) const
{
    m_folder.writeFile(QStringLiteral("home/.bashrc"), text.toUtf8());
}

void ScratchLogin::setPath(const QString &path) const
{
    qputenv("PATH", QFile::encodeName(path));
}

void ScratchLogin::setShell(const std::optional<QString> &shell) const
{
    if (shell)
        qputenv("SHELL", QFile::encodeName(*shell));
    else
        qunsetenv("SHELL");
}

QString ScratchLogin::writeFakeShell(const QString &name, const QString &greeting) const
{
    // printf reuses its format, so three arguments give three lines. The log is appended to and
    // grows from one start to the next.
    QString body = QStringLiteral("printf '%s\\n' \"$@\" >> '%1'\n")
                       .arg(m_folder.filePath(name + QStringLiteral(".log")));
    // The greeting stands inside single quotes in the script, so it must not contain one.
    if (!greeting.isEmpty())
        body += QStringLiteral("echo '%1'\n").arg(greeting);
    body += QStringLiteral("exec /bin/sh \"$@\"");
    return m_folder.writeScript(name, body);
}

QByteArray ScratchLogin::fakeShellLog(const QString &name) const
{
    return m_folder.read(name + QStringLiteral(".log"));
}
