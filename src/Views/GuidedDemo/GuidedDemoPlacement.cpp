/*
 * Works out, purely from the arguments, where the tour's card, ring and connector go and how the
 * completion dots and badge look at a given progress. A card is placed in two stages: cardCenter
 * picks a centre for the nominal 320 by 150 card, then placeCard takes that as its preferred spot
 * and moves a card of the given size clear of the ring and the controls to avoid. Both stages
 * share the side order from candidateOrder. Nothing is kept between calls, so callers pass the
 * current area and rectangles each time.
 */
#include "Views/GuidedDemo/GuidedDemoPlacement.h"

#include <QtMath>

#include <algorithm>
#include <array>

namespace GuidedDemoPlacement {

namespace {

enum class Side { right, left, below, above };

// The order in which sides are tried. No target counts as aiProfilesNav, which takes the default
// order.
std::array<Side, 4> candidateOrder(std::optional<GuidedDemoTarget> target)
{
    using T = GuidedDemoTarget;
    switch (target.value_or(T::aiProfilesNav)) {
    case T::aiProfileNameField:
    case T::aiProfileProviderField:
    case T::aiProfileModelField:
        // The profile editor's fields fill the detail: the card goes beside them, over the list.
        return {Side::left, Side::below, Side::above, Side::right};
    case T::promptNameField:
    case T::promptBodyField:
    case T::runSummarySection:
        return {Side::right, Side::left, Side::below, Side::above};
    default:
        return {Side::right, Side::below, Side::above, Side::left};
    }
}

// Centre of a nominal card 14 px off the given side, in line with the target's middle. With the
// target's right edge at 200, the right-hand centre is 200 + 14 + 160 = 374, so the card's left
// edge is at 214.
QPointF candidate(Side side, const QRectF &r)
{
    switch (side) {
    case Side::right:
        return {r.right() + spacing + cardWidth / 2, r.center().y()};
    case Side::left:
        return {r.left() - spacing - cardWidth / 2, r.center().y()};
    case Side::below:
        return {r.center().x(), r.bottom() + spacing + cardHeight / 2};
    case Side::above:
        return {r.center().x(), r.top() - spacing - cardHeight / 2};
    }
    return r.center();
}

} // namespace

QRectF cardRect(QPointF center)
{
    return {center.x() - cardWidth / 2, center.y() - cardHeight / 2, cardWidth, cardHeight};
}

// The limits are inclusive: the centre may come as close as 160 + 18 = 178 px to the left edge and
// 75 + 18 = 93 px to the top.
bool fits(QPointF center, QSizeF area)
{
    return center.x() - cardWidth / 2 >= margin && center.y() - cardHeight / 2 >= margin &&
           center.x() + cardWidth / 2 <= area.width() - margin &&
           center.y() + cardHeight / 2 <= area.height() - margin;
}

QPointF clamp(QPointF center, QSizeF area)
{
    // In an area 300 px wide lo.x is 178 and hi.x is 122, and the centre ends at 122. std::clamp
    // would not do here, since it requires lo to be no greater than hi.
    const QPointF lo(cardWidth / 2 + margin, cardHeight / 2 + margin);
    const QPointF hi(area.width() - cardWidth / 2 - margin, area.height() - cardHeight / 2 - margin);
    return {std::min(std::max(center.x(), lo.x()), hi.x()), std::min(std::max(center.y(), lo.y()), hi.y())};
}

// The 180 floor matters in low areas: 0.22 * h is 132 at h = 600, so 180 is used, while h = 1000
// gives 220. Only x is limited here, and on one side; cardCenter clamps the result on both axes.
QPointF fallbackCardCenter(QSizeF area, GuidedDemoTarget target)
{
    using T = GuidedDemoTarget;
    const qreal w = area.width();
    const qreal h = area.height();
    const qreal xr = w - cardWidth / 2 - margin;
    const qreal xl = cardWidth / 2 + margin;
    switch (target) {
    case T::aiProfilesNav:
        return {std::min(xr, 620.0), 0.7 * h};
    case T::newAIProfileButton:
    case T::projectNameField:
    case T::projectCreateButton:
        return {std::min(xr, 780.0), std::max(0.22 * h, 180.0)};
    case T::aiProfileNameField:
    case T::aiProfileProviderField:
    case T::aiProfileModelField:
        return {std::max(xl, 0.56 * w), std::max(0.22 * h, 180.0)};
    case T::newProjectButton:
        return {std::min(xr, 620.0), std::max(0.32 * h, 180.0)};
    case T::newPromptButton:
        return {std::min(xr, 820.0), std::max(0.22 * h, 180.0)};
    case T::runningRunIndicator:
        return {std::min(xr, 760.0), std::max(0.22 * h, 180.0)};
    case T::runSummarySection:
        return {std::max(xl, 0.72 * w), std::max(0.26 * h, 180.0)};
    case T::promptNameField:
    case T::promptBodyField:
    case T::runPromptButton:
        break;
    }
    return {w - cardWidth / 2 - cornerInset, cardHeight / 2 + cornerInset};
}

QPointF cardCenter(QSizeF area, const std::optional<QRectF> &targetRect,
                   std::optional<GuidedDemoTarget> target)
{
    if (!targetRect)
        return {area.width() - cardWidth / 2 - cornerInset, cardHeight / 2 + cornerInset};
    // Decided before any side is tried: an area of 1000 by 700 gives the centre (816, 601). An
    // empty target does not compare equal and goes on to the sides.
    if (target == GuidedDemoTarget::runPromptButton)
        return clamp(
            {area.width() - cardWidth / 2 - cornerInset, area.height() - cardHeight / 2 - cornerInset}, area);
    for (Side side : candidateOrder(target)) {
        const QPointF c = candidate(side, *targetRect);
        if (fits(c, area))
            return clamp(c, area);
    }
    return clamp(fallbackCardCenter(area, target.value_or(GuidedDemoTarget::aiProfilesNav)), area);
}

QRectF placeCard(QSizeF area, QSizeF cardSize, QPointF preferredCenter, const std::optional<QRectF> &ring,
                 std::optional<GuidedDemoTarget> target, const QList<QRectF> &mustAvoid,
                 const QList<QRectF> &shouldAvoid)
{
    const qreal w = cardSize.width();
    const qreal h = cardSize.height();
    const QPointF preferred = preferredCenter - QPointF(cardWidth / 2, cardHeight / 2);
    const QRectF inside(margin, margin, area.width() - 2 * margin, area.height() - 2 * margin);
    // A small step: a card slid by it still reads as beside its ring.
    constexpr qreal stride = 12;

    // List order is priority: the preferred spot, then for each side the centred spot followed by
    // 12 px either way, 24 px either way and so on. Spots that leave the area are let in here and
    // dropped by firstClear.
    QList<QPointF> spots{preferred};
    if (ring) {
        const QRectF r = *ring;
        for (Side side : candidateOrder(target)) {
            QPointF base;
            bool vertical = false; // slides along y (beside) or x (above, below)
            switch (side) {
            case Side::right:
                base = {r.right() + spacing, r.center().y() - h / 2};
                vertical = true;
                break;
            case Side::left:
                base = {r.left() - spacing - w, r.center().y() - h / 2};
                vertical = true;
                break;
            case Side::below:
                base = {r.center().x() - w / 2, r.bottom() + spacing};
                break;
            case Side::above:
                base = {r.center().x() - w / 2, r.top() - spacing - h};
                break;
            }
            const qreal reach = vertical ? area.height() : area.width();
            spots.append(base);
            for (qreal offset = stride; offset < reach; offset += stride) {
                spots.append(base + (vertical ? QPointF(0, offset) : QPointF(offset, 0)));
                spots.append(base - (vertical ? QPointF(0, offset) : QPointF(offset, 0)));
            }
        }
    }
    const auto covers = [](const QRectF &card, const QList<QRectF> &rects) {
        return std::any_of(rects.cbegin(), rects.cend(),
                           [&](const QRectF &other) { return card.intersects(other); });
    };
    // Shared by both firstClear passes: the first spot that clears the ring and mustAvoid but
    // covers something in shouldAvoid. The spots beside the ring are tried first, so one of those
    // is kept ahead of a grid spot.
    std::optional<QRectF> clearOfRequired;
    const auto firstClear = [&](const QList<QPointF> &candidates) -> std::optional<QRectF> {
        for (QPointF spot : candidates) {
            const QRectF card(spot, cardSize);
            // Touching is allowed: contains accepts shared edges, and intersects needs a real
            // overlap.
            if (!inside.contains(card) || (ring && card.intersects(*ring)) || covers(card, mustAvoid))
                continue;
            if (!covers(card, shouldAvoid))
                return card;
            if (!clearOfRequired)
                clearOfRequired = card;
        }
        return std::nullopt;
    };
    if (const std::optional<QRectF> card = firstClear(spots))
        return *card;
    // Nothing beside the ring is clear: any spot in the area, the nearest first.
    QList<QPointF> grid;
    // The grid stays empty when the area cannot hold the card and its margins, and the final
    // fallback then decides.
    for (qreal y = margin; y + h <= area.height() - margin; y += stride) {
        for (qreal x = margin; x + w <= area.width() - margin; x += stride)
            grid.append({x, y});
    }
    // Stable, so spots equally far from the preferred one keep scan order: upper rows first, then
    // left to right.
    std::stable_sort(grid.begin(), grid.end(), [&](QPointF a, QPointF b) {
        return QLineF(a, preferred).length() < QLineF(b, preferred).length();
    });
    if (const std::optional<QRectF> card = firstClear(grid))
        return *card;
    // Covering a lesser control is accepted only now that neither pass found a fully clear spot.
    return clearOfRequired.value_or(QRectF(preferred, cardSize));
}

QRectF ringRect(const QRectF &targetRect)
{
    return targetRect.adjusted(-ringOutset, -ringOutset, ringOutset, ringOutset);
}

QLineF connector(const QRectF &r, QPointF cardCenter)
{
    const QRectF k = cardRect(cardCenter);
    // Each end is the other rectangle's centre limited to this one's edges. A target at (100, 100)
    // sized 50 by 20 with the card centred at (324, 110) gives a line from (150, 110) to (164,
    // 110), just the 14 px gap.
    const QPointF start(std::min(r.right(), std::max(r.left(), k.center().x())),
                        std::min(r.bottom(), std::max(r.top(), k.center().y())));
    const QPointF end(std::min(k.right(), std::max(k.left(), r.center().x())),
                      std::min(k.bottom(), std::max(k.top(), r.center().y())));
    return {start, end};
}

CompletionDot completionDot(int index, qreal progress)
{
    CompletionDot dot;
    // Index 7 flies 2 * 18 + 96 = 132 px at 140 degrees, 12 px wide. Distance repeats every 5 dots
    // and diameter every 4, so no two of the 18 share both.
    const qreal distance = (index % 5) * 18 + 96;
    const qreal angle = qreal(index) / completionDotCount * 2 * M_PI;
    dot.offset = QPointF(distance * std::cos(angle), distance * std::sin(angle)) * progress;
    dot.diameter = (index % 4) * 2 + 6;
    // Progress past 1 carries the offset further out, but opacity must stay within 0 and 1.
    dot.opacity = std::clamp(1 - progress, 0.0, 1.0);
    // Relies on DotColor having five enumerators numbered from 0.
    dot.color = DotColor(index % 5);
    return dot;
}

CompletionBadge completionBadge(qreal progress, bool reduceMotion)
{
    if (reduceMotion)
        return {0.82, 1, 1};
    CompletionBadge badge;
    // The scales follow a spring's overshoot unclamped: progress 1.1 gives 0.82 + 0.36 * 1.1 =
    // 1.216.
    badge.circleScale = 0.82 + (1.18 - 0.82) * progress;
    badge.checkmarkScale = 0.55 + (1 - 0.55) * progress;
    badge.opacity = std::clamp(progress, 0.0, 1.0);
    return badge;
}

} // namespace GuidedDemoPlacement
