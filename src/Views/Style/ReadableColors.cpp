#include "Views/Style/ReadableColors.h"

#include "Views/Style/ContrastRatio.h"
#include "Views/Style/Theme.h"

#include <QHash>
#include <QList>

#include <algorithm>

namespace ReadableColors {

QColor text(ColorScheme scheme, const QColor &tint)
{
    // The colours are few: each is worked out once (widgets ask while painting).
    static QHash<std::pair<int, QRgb>, QColor> known;
    const std::pair<int, QRgb> key{int(scheme), tint.rgba()};
    if (const auto found = known.constFind(key); found != known.constEnd())
        return *found;
    // Coloured text stands on the window, a field or a faint card on them (the editor's text box),
    // often on its own faint fill over them.
    const QColor window = Theme::color(scheme, ThemeColor::windowBackground);
    const QColor field = Theme::color(scheme, ThemeColor::controlBackground);
    const QColor card = Theme::faded(Theme::color(scheme, ThemeColor::secondaryLabel), 0.08);
    const QColor fill = Theme::faded(tint, Theme::tintFillOpacity);
    QList<QColor> grounds{window, field, over(card, window), over(card, field)};
    for (qsizetype bare = 0, count = grounds.size(); bare < count; ++bare)
        grounds.append(over(fill, grounds.at(bare)));
    const QColor toward = Theme::color(scheme, ThemeColor::label);
    // Steps of 2 %: the least change that reads, so the colour stays recognisably the tint.
    for (int step = 0; step <= 50; ++step) {
        const qreal share = step / 50.0;
        const QColor candidate =
            QColor::fromRgbF(float(tint.redF() * (1 - share) + toward.redF() * share),
                             float(tint.greenF() * (1 - share) + toward.greenF() * share),
                             float(tint.blueF() * (1 - share) + toward.blueF() * share));
        const bool readable = std::all_of(grounds.cbegin(), grounds.cend(), [&](const QColor &ground) {
            return contrastRatio(candidate, ground) >= 4.5;
        });
        if (readable)
            return *known.insert(key, candidate);
    }
    return *known.insert(key, toward);
}

QColor fill(const QColor &tint)
{
    const QColor ink = onAccentFill();
    // Steps of 2 % towards black: the least change that holds, so it still reads as the tint.
    for (int step = 0; step <= 50; ++step) {
        const qreal keep = 1 - step / 50.0;
        const QColor candidate = QColor::fromRgbF(float(tint.redF() * keep), float(tint.greenF() * keep),
                                                  float(tint.blueF() * keep));
        if (contrastRatio(ink, candidate) >= 4.5)
            return candidate;
    }
    return Qt::black;
}

QColor accentFill(ColorScheme scheme)
{
    return fill(Theme::color(scheme, ThemeColor::accent));
}

QColor textFor(const QWidget *, const QColor &tint)
{
    return text(Theme::currentScheme(), tint);
}

QColor accentFillFor(const QWidget *)
{
    return accentFill(Theme::currentScheme());
}

} // namespace ReadableColors
