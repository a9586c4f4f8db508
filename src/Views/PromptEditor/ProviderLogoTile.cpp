/*
 * Draws a fixed-size tile with a provider's logo, or a cube symbol when there is no logo to show.
 * Just the backend is kept from the profile; the image is asked for again at each paint, at the
 * widget's current pixel ratio.
 */
#include "Views/PromptEditor/ProviderLogoTile.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/ProviderLogos.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QPainter>
#include <QPainterPath>

ProviderLogoTile::ProviderLogoTile(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    Accessibility::setHidden(this);
    Symbols::tag(this, QStringLiteral("cube"));
}

QSize ProviderLogoTile::sizeHint() const
{
    const int side = int(ProviderLogos::frameSize);
    return {side, side};
}

void ProviderLogoTile::setProfile(const std::optional<AIProfile> &profile)
{
    m_backend = profile ? std::optional<AIBackend>(profile->backend) : std::nullopt;
    // Needs m_backend set first, as isPlaceholder() reads it. The invalid QVariant removes the
    // property, so the tile does not carry the cube's name while a logo shows.
    setProperty(Symbols::nameProperty, isPlaceholder() ? QVariant(QStringLiteral("cube")) : QVariant());
    update();
}

bool ProviderLogoTile::isPlaceholder() const
{
    return !m_backend || !ProviderLogos::logoImage(*m_backend, devicePixelRatioF());
}

void ProviderLogoTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal canvas = ProviderLogos::canvasSize;
    // Centres the canvas in the frame: 34 in 38 leaves 2 at each side.
    const QRectF tile((width() - canvas) / 2, (height() - canvas) / 2, canvas, canvas);
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    const std::optional<QImage> logo =
        m_backend ? ProviderLogos::logoImage(*m_backend, devicePixelRatioF()) : std::optional<QImage>();
    painter.fillPath(shape, logo ? ProviderLogos::tileColor(*logo, Theme::currentScheme())
                                 : Theme::colorFor(this, ThemeColor::controlBackground));
    if (logo) {
        // Cuts the square image's corners to the tile's rounded shape.
        painter.setClipPath(shape);
        painter.drawImage(tile.topLeft(), *logo);
        return;
    }
    const qreal box = Symbols::boxSize(18);
    Symbols::paint(painter, QRectF(tile.center().x() - box / 2, tile.center().y() - box / 2, box, box),
                   QStringLiteral("cube"), Theme::colorFor(this, ThemeColor::secondaryLabel),
                   SymbolWeight::semibold);
}
