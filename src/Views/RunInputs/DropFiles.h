#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QImage;

// Files written for dropped and pasted images, so that a run can take them as file inputs. They go
// to a folder of the user's own in the user's cache folder ("Vellumcraft/Drops"), never beside the
// dropped file or into a folder a trigger may watch: a file written there would start runs again.
// Nothing here removes them. GUI thread only.
namespace DropFiles {

// The drop folder, as the cache folder names it now (XDG_CACHE_HOME is followed).
QString folderPath();

// Writes `bytes` as they are to a new file "dropped-item-<ID>.<extension>" in the drop folder, only
// the user may read, never replacing anything. The extension is the preferred one of the MIME type
// `mimeType`, else `fallbackExtension`. The written file's path; none when the folder cannot be
// made or used (a symbolic link, another user's folder: one log line) or the write fails.
std::optional<QString> write(const QByteArray &bytes, const QString &mimeType,
                             const QString &fallbackExtension);

// The image encoded as PNG; none for a null image or when encoding fails.
std::optional<QByteArray> pngData(const QImage &image);

} // namespace DropFiles
