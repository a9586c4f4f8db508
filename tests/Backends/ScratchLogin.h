#pragma once

#include "ScriptFolder.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Points this process's HOME, PATH and SHELL at a scratch login (a home folder holding .profile and
// .bashrc, fake shells), so that the login shells the lookups start depend on nothing of the
// machine's user. Restores the three variables when destroyed.
class ScratchLogin {
public:
    ScratchLogin();
    ~ScratchLogin();
    ScratchLogin(const ScratchLogin &) = delete;
    ScratchLogin &operator=(const ScratchLogin &) = delete;

    const ScriptFolder &folder() const { return m_folder; }
    QString home() const;

    void setProfile(const QString &text) const;
    void setBashrc(const QString &text) const;
    void setPath(const QString &path) const;
    void setShell(const std::optional<QString> &shell) const;

    // A shell named `name` that logs its arguments (one per line) to "<name>.log", prints
    // `greeting` (when not empty) and then runs /bin/sh with the same arguments.
    QString writeFakeShell(const QString &name, const QString &greeting) const;
    QByteArray fakeShellLog(const QString &name) const;

private:
    ScriptFolder m_folder;
    std::optional<QByteArray> m_saved[3];
};
