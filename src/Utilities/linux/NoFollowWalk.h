#pragma once

#include "Utilities/linux/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The one walk below a folder the user chose (an anchor) that follows no link: a run's files are
// written (FileWriting) and a folder trigger's inputs read (CheckedFile) through it. The anchor and
// the folders above it are the user's own and opened as the system finds them; each folder below
// it is opened with O_NOFOLLOW, so that a folder swapped for a link is seen as the link it is.
namespace NoFollowWalk {

// An open folder (O_PATH) and the path it was reached by.
struct Folder {
    UniqueFd fd;
    QString path;
};

// The components of `path` below `anchor` (both cleaned): empty when they are the same folder, none
// when `path` is not below `anchor`.
std::optional<QStringList> componentsBelow(const QString &path, const QString &anchor);

// Opens the folder at `path` as the system finds it; an invalid fd with errno set when it fails.
UniqueFd openAnchor(const QString &path);
// Opens the folder `name` in `folder` without following a link there; -1 with errno set when it
// fails.
int openFolderAt(int folder, const QByteArray &name);

bool isLinkAt(int folder, const QByteArray &name);
// What the link `name` in `folder` holds, as written; empty when it cannot be read.
QString linkTarget(int folder, const QByteArray &name);

} // namespace NoFollowWalk
