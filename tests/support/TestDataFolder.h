#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away data folder for one test. The first one in a test program points the program's data,
// configuration, cache and state folders (the XDG folders QStandardPaths answers with, and which
// child processes inherit) at a temporary folder of the program's own, removed when it exits: test
// programs run side by side never share the application's data, and nothing touches the user's real
// folders. Each instance also offers a temporary directory of its own, removed afterwards.
class TestDataFolder {
public:
    TestDataFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The program's folder the XDG folders lie in.
    static QString programFolder();

private:
    QTemporaryDir m_dir;
};
