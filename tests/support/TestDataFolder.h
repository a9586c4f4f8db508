#pragma once

#include <QString>
#include <QTemporaryDir>

// A throw-away data folder for one test: turns on QStandardPaths' test mode (so nothing touches
// the user's real folders) and offers a temporary directory that is removed afterwards.
class TestDataFolder {
public:
    TestDataFolder();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
