/*
 * Writes, reads and awaits files under one temporary directory, with names relative to it. A
 * failed write ends the test program through qFatal, while a failed read gives empty bytes.
 */
#include "ScriptFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <sys/stat.h>

QString ScriptFolder::writeScript(const QString &name, const QString &body) const
{
    return writeFile(name, "#!/bin/sh\n" + body.toUtf8() + '\n', 0755);
}

QString ScriptFolder::writeFile(const QString &name, const QByteArray &content, int mode) const
{
    const QString path = filePath(name);
    // Creates missing parents, so "home/tools/claude" needs no makeFolder call first.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    // chmod ignores the umask, so the file gets exactly the bits given.
    chmod(QFile::encodeName(path).constData(), mode_t(mode));
    return path;
}

QString ScriptFolder::makeFolder(const QString &name) const
{
    const QString path = filePath(name);
    QDir().mkpath(path);
    return path;
}

QByteArray ScriptFolder::read(const QString &name) const
{
    QFile file(filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ScriptFolder::exists(const QString &name) const
{
    return QFileInfo::exists(filePath(name));
}

bool ScriptFolder::waitForFile(const QString &name, int timeoutMs) const
{
    // A missing file has size 0, so one comparison covers absent and empty. The new QFileInfo in
    // each round avoids a cached size.
    return QTest::qWaitFor([&] { return QFileInfo(filePath(name)).size() > 0; }, timeoutMs);
}
