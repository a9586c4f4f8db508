#pragma once

#include <QStringList>
#include <QVariant>

class QMimeData;

// File paths found in what a drag, a drop or a paste delivered. Shared by every drop target that
// takes files (the prompt editor's attachments, the command bar). No path is checked for existence.
// Only absolute local paths are taken: file URLs without a host or with "localhost", and paths,
// that are not empty and hold no control character once decoded. An entry that names a file but
// fails these rules is refused, with its reason, so the drop target can say why.
namespace DroppedFilePaths {

struct RefusedEntry {
    QString entry;
    QString reason;

    bool operator==(const RefusedEntry &) const = default;
};

struct Reading {
    QStringList paths;
    QList<RefusedEntry> refused;

    bool operator==(const Reading &) const = default;
};

// As filePathsFromText, filePathsFromDroppedValue and filePathsFromMimeData, with the refusals.
Reading readText(const QString &text);
Reading readDroppedValue(const QVariant &value);
Reading readMimeData(const QMimeData &data);
// One line for the user about refused entries (control characters shown escaped); empty for none.
QString refusalMessage(const QList<RefusedEntry> &refused);

// The lines of `text` (any kind of line break, NUL counted as one; each line trimmed, blank lines
// dropped) that are file URLs (their decoded path) or absolute paths starting with "/", in order.
QStringList filePathsFromText(const QString &text);

// The file paths in a delivered value, in order: nothing gives none; a string list its absolute
// entries, as they are (other entries that are not blank are refused); a URL list the paths of its file URLs;
// any other list the results of its elements; a text that is not blank filePathsFromText of it; a file URL
// its path; bytes the paths of their UTF-8 text. Anything else gives none.
QStringList filePathsFromDroppedValue(const QVariant &value);

// One drop read as its items: each URL of its URL list is one item (a local file URL gives its
// path, any other URL nothing); without a URL list, its plain text is one item read with
// filePathsFromDroppedValue. Repeats are kept; the caller decides about them.
QStringList filePathsFromMimeData(const QMimeData &data);

// Whether a drag may carry files: a URL list, or text that names at least one absolute path or
// file URL, taken or refused (terminals drag paths as text).
bool mayCarryFiles(const QMimeData &data);

} // namespace DroppedFilePaths
