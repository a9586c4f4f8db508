#pragma once

#include "Models/RunArtifact.h"
#include "Views/Style/Theme.h"

#include <QImage>
#include <QString>
#include <QUrl>

#include <optional>

class UrlOpener;

// How an artifact card presents its artifact, and what its buttons do. No widgets; the file
// attributes are read on the calling thread.
namespace RunArtifactPresentation {

inline constexpr int thumbnailPixelSize = 360;
inline constexpr qreal imagePreviewHeight = 140;
inline constexpr qreal otherPreviewHeight = 72;

struct KindBadge {
    QString symbolName;
    ThemeColor color;
    QString name;
};
// photo / green / "Image", doc / blue / "File", terminal / purple / "Logs", link / orange / "Citation".
KindBadge kindBadge(RunArtifactKind kind);
qreal previewHeight(RunArtifactKind kind);

// The address a citation names in its metadata ({"url": "…"}); none for other kinds or another shape.
std::optional<QUrl> targetURL(const RunArtifact &artifact);
// The address the card offers to open: only a web address (http or https). Any other scheme would
// hand a model-supplied address to whatever application claims it; the card shows it as text.
std::optional<QUrl> linkURL(const RunArtifact &artifact);
// The card's detail line: type and size (or source) for images and files, size (or source) for
// logs, the cited address (or source) for citations.
QString artifactSubtitle(const RunArtifact &artifact);
// Bytes in decimal units, as the file manager writes them.
QString sizeText(qint64 bytes);

// What the card's action row holds: "Open" and "Folder" for a stored file, else an "Open" link.
struct Actions {
    bool fileButtons = false;
    std::optional<QUrl> link;
};
Actions actions(const RunArtifact &artifact);

// Opens the stored file in its application. A file that could run (an execute bit, or a desktop
// launcher) is not opened: its folder is shown instead, so a click never starts what a model wrote.
void openArtifactFile(const QString &path, UrlOpener &opener);
// Opens the folder that holds the file.
void openArtifactFolder(const QString &path, UrlOpener &opener);
bool mayRunWhenOpened(const QString &path);

// "path|modification seconds|size": a rewritten file gets a new key. "path|0.0|0" when the
// attributes cannot be read.
QString artifactThumbnailCacheKey(const QString &path);
// The image's first frame, turned upright, its longer side at most `maxPixelSize`; none for a
// missing, unreadable or non-image file. Runs on any thread.
std::optional<QImage> makeArtifactThumbnail(const QString &path, int maxPixelSize);

} // namespace RunArtifactPresentation
