/*
 * Holds three independent, stateless drawing helpers: a fixed colour for each token, an outline
 * with eased corners, and a font for emoji text. The font starts from the application font, so it
 * follows whatever that is at the time of the call.
 */
#include "Views/Style/PromptAppearance.h"

#include <QGuiApplication>

QColor color(PromptColorToken token)
{
    switch (token) {
    case PromptColorToken::blue:
        return QColor::fromRgbF(0.24f, 0.48f, 0.94f);
    case PromptColorToken::teal:
        return QColor::fromRgbF(0.08f, 0.65f, 0.66f);
    case PromptColorToken::green:
        return QColor::fromRgbF(0.22f, 0.68f, 0.37f);
    case PromptColorToken::gold:
        return QColor::fromRgbF(0.90f, 0.68f, 0.12f);
    case PromptColorToken::orange:
        return QColor::fromRgbF(0.92f, 0.48f, 0.18f);
    case PromptColorToken::red:
        return QColor::fromRgbF(0.86f, 0.28f, 0.25f);
    case PromptColorToken::pink:
        return QColor::fromRgbF(0.84f, 0.36f, 0.64f);
    case PromptColorToken::slate:
        return QColor::fromRgbF(0.39f, 0.46f, 0.56f);
    }
    // A value outside the enumerators gets the same colour as blue.
    return QColor::fromRgbF(0.24f, 0.48f, 0.94f);
}

QPainterPath continuousRoundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    // Each corner curve starts a little further from the corner than a circular arc would, and
    // its control points pull towards the corner, so the curvature builds up along the edge.
    const qreal reach = qMin(radius * 1.28, qMin(rect.width(), rect.height()) / 2);
    // On a 100 by 40 rectangle a radius of 10 gives a reach of 12.8 and a pull of about 4.1. A
    // radius of 20 would reach 25.6 but is capped at 20, half the height, so opposite corners meet
    // without crossing.
    const qreal pull = reach * 0.32;
    const qreal l = rect.left(), t = rect.top(), r = rect.right(), b = rect.bottom();
    // Runs clockwise from the top edge; each curve ends where the next straight edge begins.
    path.moveTo(l + reach, t);
    path.lineTo(r - reach, t);
    path.cubicTo(r - pull, t, r, t + pull, r, t + reach);
    path.lineTo(r, b - reach);
    path.cubicTo(r, b - pull, r - pull, b, r - reach, b);
    path.lineTo(l + reach, b);
    path.cubicTo(l + pull, b, l, b - pull, l, b - reach);
    path.lineTo(l, t + reach);
    path.cubicTo(l, t + pull, l + pull, t, l + reach, t);
    path.closeSubpath();
    return path;
}

QFont emojiFont(qreal pixelSize)
{
    QFont font = QGuiApplication::font();
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QGuiApplication::font().family()});
    // A pixel size has to be above zero, so tiny or negative requests become 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    return font;
}
