#pragma once

#include <QPixmap>
#include <QSizeF>
#include <QString>

// The application's own image assets, looked up by name (":/images/<name>.svg").
namespace NamedImages {

bool contains(const QString &name);
// The image scaled to fit `size` with its aspect ratio kept; null when there is no such asset.
QPixmap pixmap(const QString &name, const QSizeF &size, qreal devicePixelRatio = 1.0);

} // namespace NamedImages
