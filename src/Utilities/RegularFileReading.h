#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A small file of the application's own read whole, without waiting on what is there instead: the
// file is opened without following a final link and without blocking (a fifo put in its place
// would hold an ordinary open for good), and only a regular file of at most a given size is read.
// Never use it on a file SQLite may have open: closing the descriptor drops the process's locks.
namespace RegularFileReading {

// The bytes of the file at `path`; none when nothing is there; the reason it was not read otherwise
// (a link, a fifo, a folder, a file larger than `maximumBytes`, or the system's error).
Expected<std::optional<QByteArray>, QString> read(const QString &path, qint64 maximumBytes);

} // namespace RegularFileReading
