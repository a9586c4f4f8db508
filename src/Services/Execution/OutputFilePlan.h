#pragma once

#include "Models/OutputFileConflictPolicy.h"
#include "Services/Execution/FileNames.h"

#include <QString>

// What a finished run does with its output file, decided before the backend is called.
struct OutputFilePlan {
    enum class Kind {
        write,  // create the file at `path`, or replace it (see policy)
        append, // add to the end of the file at `path`
        skip,   // do not run; `reason` becomes the skipped run's message
        none,   // the prompt has no output file
    };

    Kind kind = Kind::none;
    QString path;
    QString reason;
    // For `write`: the prompt's policy. `overwrite` replaces what is there. Any other policy claims
    // the path without replacing, because the file was absent (or a fresh name was chosen) when the
    // plan was made; if something took the path since, the policy decides again at write time.
    OutputFileConflictPolicy policy = OutputFileConflictPolicy::skip;
    // For `write`: the prompt's output file, of which `path` is a numbered variant under
    // `createNew`; a clash at write time takes the next free variant of it.
    QString target;
    // For `write` and `append`: the folder the user chose that holds `path` (where a relative output
    // path is anchored, else the file's own folder). Links in it and above it are the user's; every
    // folder below it on the way to the file must be a real folder (FileWriting).
    QString anchor;

    static OutputFilePlan write(const QString &path, OutputFileConflictPolicy policy,
                                const QString &target = {}, const QString &anchor = {})
    {
        return OutputFilePlan{
            Kind::write, path, QString(), policy, target.isEmpty() ? path : target, anchorOf(path, anchor)};
    }
    static OutputFilePlan append(const QString &path, const QString &anchor = {})
    {
        return OutputFilePlan{Kind::append,          path, QString(), OutputFileConflictPolicy::append, path,
                              anchorOf(path, anchor)};
    }
    static OutputFilePlan skip(const QString &reason)
    {
        return OutputFilePlan{Kind::skip, QString(), reason, OutputFileConflictPolicy::skip,
                              QString(),  QString()};
    }
    static OutputFilePlan none() { return OutputFilePlan{}; }

    bool operator==(const OutputFilePlan &) const = default;

private:
    static QString anchorOf(const QString &path, const QString &anchor)
    {
        return anchor.isEmpty() ? FileNames::containingFolder(path) : anchor;
    }
};
