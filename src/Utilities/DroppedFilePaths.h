#pragma once

#include <QStringList>
#include <QVariant>

class QMimeData;

// File paths found in what a drag, a drop or a paste delivered. Shared by every drop target that
// takes files (the prompt editor's attachments, the command bar). No path is checked for existence.
namespace DroppedFilePaths {

// The lines of `text` (any kind of line break, NUL counted as one; each line trimmed, blank lines
// dropped) that are file URLs (their decoded path) or absolute paths starting with "/", in order.
QStringList filePathsFromText(const QString &text);

// The file paths in a delivered value, in order: nothing gives none; a string list its entries that
// are not blank, as they are; a URL list the paths of its file URLs; any other list the results of
// its elements; a text that is not blank filePathsFromText of it; a file URL its path; bytes the
// paths of their UTF-8 text. Anything else gives none.
QStringList filePathsFromDroppedValue(const QVariant &value);

// One drop read as its items: each URL of its URL list is one item (a local file gives its path,
// any other URL nothing); without a URL list, its plain text is one item read with
// filePathsFromDroppedValue. Repeats are kept; the caller decides about them.
QStringList filePathsFromMimeData(const QMimeData &data);

// Whether a drag may carry files: a URL list, or text that names at least one absolute path or
// file URL (terminals drag paths as text).
bool mayCarryFiles(const QMimeData &data);

} // namespace DroppedFilePaths
