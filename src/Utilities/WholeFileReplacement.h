#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QString>

// Replaces a file as a whole through QSaveFile: the bytes go to a temporary file beside it, which is
// renamed over the file only when every byte was written. Any failure leaves the old file (or none)
// as it was and comes back as the reason, without the path. The file written is recorded as the
// application's own write (WrittenFiles). Every QSaveFile user goes through here.
namespace WholeFileReplacement {

// WORKAROUND: Qt 6.4's QSaveFile takes a short write (a full disk, a file size limit) for success,
// in commit() too. Unbuffered, each write() reports the short count itself, and the file is never
// committed after one.
Expected<void, QString> replace(const QString &path, const QByteArray &bytes);

} // namespace WholeFileReplacement
