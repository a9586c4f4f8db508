/*
 * Paints a project's emoji over a faint tile in the project's colour. The tile is filled at each
 * repaint, while the emoji comes from a pixmap shared through QPixmapCache by avatars of the same
 * look. `setProject` only stores the project and asks for a repaint, so the next paint picks up a
 * new emoji or colour.
 */
#include "Views/Controls/ProjectAvatarView.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/PromptAppearance.h"

#include <QPainter>
#include <QPixmapCache>

#include <cmath>

namespace {

// The emoji drawn once per look and kept: a colour emoji face decodes its glyph's image each time
// it lays the text out, and a list repaints every row's avatar whenever a row changes.
QPixmap renderedEmoji(const QString &emoji, qreal side, qreal pixelSize, const QColor &pen, qreal pixelRatio)
{
    const QFont font = emojiFont(pixelSize);
    // The key has to name everything that changes the pixels. Without the pen a theme change would
    // bring back the old text colour, and without the ratio a screen of another density would get
    // a pixmap of the wrong resolution.
    const QString key = QStringLiteral("ProjectAvatarView|%1|%2|%3|%4|%5")
                            .arg(emoji, font.key())
                            .arg(side)
                            .arg(pen.rgba())
                            .arg(pixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    // Rounds up so that the pixmap covers the whole side: 22.5 at a ratio of 1.25 is 28.125, which
    // gives 29 pixels.
    const int pixels = int(std::ceil(side * pixelRatio));
    pixmap = QPixmap(pixels, pixels);
    // Set before the painter opens, so that the drawing below uses logical units, from 0 to
    // `side`.
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    painter.setPen(pen);
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, emoji);
    // The painter must let go of the pixmap before it is shared with the cache.
    painter.end();
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

} // namespace

ProjectAvatarView::ProjectAvatarView(const Project &project, qreal size, QWidget *parent)
    : QWidget(parent), m_project(project), m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Decoration: the row it sits in carries the name.
    Accessibility::setHidden(this);
}

void ProjectAvatarView::setProject(const Project &project)
{
    m_project = project;
    update();
}

QString ProjectAvatarView::shownEmoji() const
{
    return m_project.iconEmoji.isEmpty() ? QStringLiteral("\U0001F4C1") : m_project.iconEmoji;
}

QSize ProjectAvatarView::sizeHint() const
{
    const int side = int(std::ceil(m_size));
    return {side, side};
}

void ProjectAvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    QColor tint = color(m_project.colorToken);
    tint.setAlphaF(0.16f);
    painter.fillPath(continuousRoundedRect(square, cornerRadius()), tint);
    painter.drawPixmap(square.topLeft(), renderedEmoji(shownEmoji(), m_size, emojiPixelSize(),
                                                       palette().color(QPalette::WindowText),
                                                       painter.device()->devicePixelRatioF()));
}
