#pragma once

#include <QColor>
#include <QPixmap>
#include <QSizeF>
#include <QString>

// The application's own image assets, looked up by name (":/images/<name>.svg").
namespace NamedImages {

bool contains(const QString &name);
// The image scaled to fit `size` with its aspect ratio kept; null when there is no such asset.
QPixmap pixmap(const QString &name, const QSizeF &size, qreal devicePixelRatio = 1.0);
// A monochrome (template) asset the same way, painted entirely in `color`.
QPixmap templatePixmap(const QString &name, const QSizeF &size, const QColor &color,
                       qreal devicePixelRatio = 1.0);

} // namespace NamedImages
