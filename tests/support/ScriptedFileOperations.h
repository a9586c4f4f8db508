#pragma once

#include "Utilities/FileOperations.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <functional>

// The real file system, except for the calls a test chooses to fail. Every call is recorded as
// "<operation> <first path>" ("move" and "copyFile" record "<operation> <source> -> <destination>").
class ScriptedFileOperations final : public FileOperations {
public:
    enum class Operation { makeFolder, move, copyFile, remove, removeFolder, exclude };
    using PathMatch = std::function<bool(const QString &path)>;

    // Calls of `operation` whose (first) path matches fail with `code`, at most `times` times
    // (-1: always). A failing removeFolder removes nothing.
    void failWhen(Operation operation, PathMatch match, int code, int times = -1);
    // After a move whose source matches succeeds, the moved file's bytes become `bytes`: a file that
    // arrives damaged.
    void damageAfterMove(PathMatch match, QByteArray bytes);
    // Matches paths that end with the text.
    static PathMatch endsWith(const QString &tail);
    // Matches paths whose file name starts with the text.
    static PathMatch fileNameStartsWith(const QString &head);

    QStringList calls() const;

    bool exists(const QString &path) override;
    Expected<void, FileError> makeFolder(const QString &path) override;
    Expected<void, FileError> move(const QString &source, const QString &destination) override;
    Expected<void, FileError> copyFile(const QString &source, const QString &destination) override;
    Expected<void, FileError> remove(const QString &path) override;
    Expected<void, FileError> removeFolder(const QString &path) override;
    Expected<void, FileError> setExcludedFromBackup(const QString &path) override;

private:
    struct Rule {
        Operation operation;
        PathMatch match;
        int code;
        int remaining;
    };
    // Records the call; returns the scripted failure, if any.
    std::optional<FileError> take(Operation operation, const QString &path, const QString &record);

    mutable QMutex m_mutex;
    QList<Rule> m_rules;
    QList<std::pair<PathMatch, QByteArray>> m_damages;
    QStringList m_calls;
};
