#pragma once

#include <QString>

// Splitting file names and paths the way the output and artifact names need it.
namespace FileNames {

struct Split {
    QString base;
    QString extension; // without the dot; empty when there is none
};

// Splits off the last extension only: "data.tar.gz" gives "data.tar" and "gz". A name without a
// dot, with only a leading dot (".profile") or ending in a dot has no extension.
Split splitExtension(const QString &fileName);
// The folder that holds the path: "/a/b/c.txt" and "/a/b/c/" give "/a/b". A relative path is taken
// relative to the current folder.
QString containingFolder(const QString &path);
// `folder` and `name` joined by exactly one "/".
QString join(const QString &folder, const QString &name);

} // namespace FileNames
