#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the tour draws: the instruction card's centre beside its target, the ring around the
// target, the connector between them, and the completion celebration as a function of its
// animation's progress. Plain geometry in logical pixels, in the overlay's coordinates.
namespace GuidedDemoPlacement {

// The card's nominal size: placement and the connector use it whatever the card's drawn height.
inline constexpr qreal cardWidth = 320;
inline constexpr qreal cardHeight = 150;
inline constexpr qreal spacing = 14;
// The least room kept between a placed card and the area's edges.
inline constexpr qreal margin = 18;
// The corner card's distance from the top (or bottom) and right edges.
inline constexpr qreal cornerInset = 24;
// The ring lies this far outside every edge of its target.
inline constexpr qreal ringOutset = 4;

// The card's nominal rectangle around `center`.
QRectF cardRect(QPointF center);
// Whether the nominal card at `center` lies inside `area` with the margin to spare on every side.
bool fits(QPointF center, QSizeF area);
// Per axis at least the lower bound and then at most the upper one, so the upper bound wins where
// the area is too small for the card.
QPointF clamp(QPointF center, QSizeF area);
// Where the card goes when no candidate around the target fits.
QPointF fallbackCardCenter(QSizeF area, GuidedDemoTarget target);
// The card's centre: the top-right corner without a target rectangle, the bottom-right corner for
// the Run button, otherwise the first candidate around the target that fits, in the target's order.
QPointF cardCenter(QSizeF area, const std::optional<QRectF> &targetRect,
                   std::optional<GuidedDemoTarget> target);

// Where a card of `cardSize` goes: at `preferredCenter` (cardCenter's answer, the card's top-left
// kept at the nominal card's), else beside `ring` on the target's sides in order, slid along each,
// else the spot nearest the preferred one; the first that lies inside `area` with the margin and
// covers neither the ring nor any of `mustAvoid` (the control the next step needs), taking one
// that also covers none of `shouldAvoid` (the screen's other controls) when there is one.
// Without any clear spot it stays at the preferred one.
QRectF placeCard(QSizeF area, QSizeF cardSize, QPointF preferredCenter, const std::optional<QRectF> &ring,
                 std::optional<GuidedDemoTarget> target, const QList<QRectF> &mustAvoid,
                 const QList<QRectF> &shouldAvoid);

QRectF ringRect(const QRectF &targetRect);
// From the target's point nearest the card's centre to the card's point nearest the target's.
QLineF connector(const QRectF &targetRect, QPointF cardCenter);

// The celebration: 18 dots flying out and fading while the badge fades in and grows. `progress`
// runs from 0 (the view just came) to 1 (settled); it may overshoot with the spring.
inline constexpr int completionDotCount = 18;
inline constexpr qreal completionBadgeDiameter = 86;
inline constexpr qreal completionCheckmarkSize = 34;

enum class DotColor { green, blue, mint, yellow, pink };

struct CompletionDot {
    QPointF offset; // from the centre
    qreal diameter = 0;
    qreal opacity = 1;
    DotColor color = DotColor::green;
};
CompletionDot completionDot(int index, qreal progress);

struct CompletionBadge {
    qreal circleScale = 1;
    qreal checkmarkScale = 1;
    qreal opacity = 1;
};
// With reduce motion the badge stands at once: full opacity, the checkmark at full size, the
// circle at its resting scale.
CompletionBadge completionBadge(qreal progress, bool reduceMotion);

} // namespace GuidedDemoPlacement
