/*
 * Supplies the application's colours, fonts and widget style for a light or dark scheme, and
 * switches the running application between the two. Fixed role colours are the base: readable text
 * colours and accent fills are worked out from them, and the palette is put together from both.
 * Applying a scheme installs the style, then the palette, then announces the change. From then on
 * the application palette is the shared state: the static lookups and the style's painting read
 * the scheme back from its window colour, so they need no Theme object. Desktop preferences enter
 * through follow(), which applies them once and again on each change.
 */
#include "Views/Style/Theme.h"

#include "Views/Style/ContrastRatio.h"
#include "Views/Style/DesktopAppearance.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace {

// Replaces the opacity outright, whereas Theme::faded multiplies the one already there.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// The opaque colour under all three label roles, which differ only in the opacity put on it.
QColor baseLabel(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0xF2, 0xF2, 0xF7) : QColor(0x1D, 0x1D, 0x1F);
}

// Editable multi-line text: a field like a line edit.
bool isTextField(const QWidget *widget)
{
    // The two editors share no text-edit base class, so each needs its own cast. A null widget,
    // which a style may be handed, fails both casts and gives false.
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(widget))
        return !rich->isReadOnly();
    return false;
}

// Fusion, with one look for every framed text field: Fusion derives a field's frame from the
// window colour, which in dark is barely apart from the cards the fields sit on.
class ThemeStyle final : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style created here.
    ThemeStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelLineEdit) {
            const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            // A line edit without a frame reports a line width of 0 and falls through to Fusion,
            // so it gets no border here.
            if (frame && frame->lineWidth > 0) {
                drawField(*option, *painter, true);
                return;
            }
        }
        // PE_Frame is drawn for many kinds of framed widget, hence the check for an editable text
        // field. Only the outline is painted in this branch, so what already lies inside the frame
        // stays visible.
        if (element == PE_FrameLineEdit || (element == PE_Frame && isTextField(widget))) {
            drawField(*option, *painter, false);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void polish(QWidget *widget) override
    {
        // The base style goes first, so the additions below work on a widget it has already
        // prepared. Installing the same filter again on a later polish does not double it, as Qt
        // keeps one entry per filter object.
        QProxyStyle::polish(widget);
        // A text edit's frame is not repainted on a change of focus; the ring needs it.
        if (isTextField(widget))
            widget->installEventFilter(this);
        if (takesSharedRing(widget))
            FocusVisibility::ringWhenFocused(widget);
    }
    void unpolish(QWidget *widget) override
    {
        // Removing a filter that was never installed does nothing, so no check of the widget's
        // kind is needed here.
        widget->removeEventFilter(this);
        QProxyStyle::unpolish(widget);
    }
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only schedules a repaint: the event goes on to the widget, which still has to handle its
        // focus change.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            if (auto *widget = qobject_cast<QWidget *>(watched))
                widget->update();
        }
        return QProxyStyle::eventFilter(watched, event);
    }

private:
    // A control the keyboard reaches whose focus Qt's own look shows too faintly: every one but
    // the framed text fields, which draw the ring in their frame.
    static bool takesSharedRing(const QWidget *widget)
    {
        // TabFocus is one bit of the policy: StrongFocus contains it, while ClickFocus and NoFocus
        // do not and are turned away here. Windows are left out even if they accept Tab.
        if (widget->isWindow() || !(widget->focusPolicy() & Qt::TabFocus))
            return false;
        if (const auto *line = qobject_cast<const QLineEdit *>(widget))
            return !line->hasFrame();
        // Both editor classes derive from QFrame, so the cast holds once isTextField has said yes.
        // A read-only editor gets past this test and takes the shared ring if Tab reaches it.
        if (isTextField(widget))
            return static_cast<const QFrame *>(widget)->frameShape() == QFrame::NoFrame;
        return true;
    }

    // Paints a field's rounded outline, with its background first when `fill` is set. The scheme
    // comes from the application, but the fill from the option's palette, so a field with its own
    // base colour keeps it.
    static void drawField(const QStyleOption &option, QPainter &painter, bool fill)
    {
        const ColorScheme scheme = Theme::currentScheme();
        const bool enabled = option.state & State_Enabled;
        // As a QRectF the right and bottom edges are the true ones; QRect::right() would be one
        // pixel short.
        const QRectF outer = QRectF(option.rect);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        if (fill) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(option.palette.base());
            painter.drawRoundedRect(outer, Theme::fieldRadius, Theme::fieldRadius);
        }
        // Without this the outline would be filled too, with the base colour from above or
        // whatever brush the caller had set, and cover the field's content.
        painter.setBrush(Qt::NoBrush);
        if (enabled && (option.state & State_HasFocus)) {
            // The ring takes the border's place, inside the frame the widget leaves for it.
            const qreal half = Theme::focusRingWidth / 2;
            // A stroke is centred on its path, so insetting by half its width keeps the whole ring
            // inside the rectangle. The radius shrinks by the same amount, which leaves the outer
            // corner at fieldRadius.
            painter.setPen(QPen(Theme::focusRingColor(scheme), Theme::focusRingWidth));
            painter.drawRoundedRect(outer.adjusted(half, half, -half, -half), Theme::fieldRadius - half,
                                    Theme::fieldRadius - half);
        } else {
            QColor border = Theme::fieldBorder(scheme);
            if (!enabled)
                border.setAlphaF(0.5f);
            painter.setPen(QPen(border, 1));
            // The half-pixel inset puts a 1 px line on whole pixels: for a field from 0 to 20 the
            // path runs at 0.5 and 19.5, and the line covers 0 to 1 and 19 to 20.
            painter.drawRoundedRect(outer.adjusted(0.5, 0.5, -0.5, -0.5), Theme::fieldRadius - 0.5,
                                    Theme::fieldRadius - 0.5);
        }
        painter.restore();
    }
};

} // namespace

Theme::Theme(QObject *parent) : QObject(parent)
{
    // Must be read before setScheme() first replaces the application palette; afterwards the
    // palette tells the theme's own choice, not the platform's. This value is what
    // applyPreference() falls back to.
    m_platformScheme = schemeOf(QGuiApplication::palette());
    m_scheme = m_platformScheme;
}

// Scales the present opacity, so fades add up: light's secondary label at 0.70 faded by 0.12 ends
// at 0.084.
QColor Theme::faded(QColor color, qreal factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

// The lowest layer: palette(), textColor() and ReadableColors all call this, so it must not call
// them back or they would recurse without end.
QColor Theme::color(ColorScheme scheme, ThemeColor role)
{
    const bool dark = scheme == ColorScheme::dark;
    switch (role) {
    case ThemeColor::label:
        return baseLabel(scheme);
    // The least opacity that keeps 4.5:1 (secondary, small text) and 3:1 (tertiary: marks and large
    // text) on every background of the scheme, the raised button included; light's secondary also
    // under the new-item rows' 90 % fade.
    case ThemeColor::secondaryLabel:
        return withAlpha(baseLabel(scheme), dark ? 0.60 : 0.70);
    case ThemeColor::tertiaryLabel:
        return withAlpha(baseLabel(scheme), dark ? 0.42 : 0.50);
    case ThemeColor::accent:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case ThemeColor::separator:
        return dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 30);
    case ThemeColor::windowBackground:
        return dark ? QColor(0x2B, 0x2B, 0x2D) : QColor(0xEC, 0xEC, 0xEE);
    case ThemeColor::controlBackground:
        return dark ? QColor(0x1E, 0x1E, 0x20) : QColor(0xFF, 0xFF, 0xFF);
    case ThemeColor::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xA7, 0x45);
    case ThemeColor::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xE0, 0x30, 0x26);
    case ThemeColor::orange:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xF0, 0x8A, 0x00);
    case ThemeColor::yellow:
        return dark ? QColor(0xFF, 0xD6, 0x0A) : QColor(0xE5, 0xB8, 0x00);
    case ThemeColor::blue:
        return dark ? QColor(0x0A, 0x84, 0xFF) : QColor(0x00, 0x7A, 0xFF);
    case ThemeColor::purple:
        return dark ? QColor(0xBF, 0x5A, 0xF2) : QColor(0xAF, 0x52, 0xDE);
    case ThemeColor::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x30, 0xB0, 0xC7);
    case ThemeColor::mint:
        return dark ? QColor(0x63, 0xE6, 0xE2) : QColor(0x00, 0xB8, 0xA3);
    case ThemeColor::indigo:
        return dark ? QColor(0x5E, 0x5C, 0xE6) : QColor(0x58, 0x56, 0xD6);
    case ThemeColor::cyan:
        return dark ? QColor(0x64, 0xD2, 0xFF) : QColor(0x20, 0xA4, 0xD8);
    case ThemeColor::gray:
        return dark ? QColor(0x98, 0x98, 0x9D) : QColor(0x8E, 0x8E, 0x93);
    case ThemeColor::barMaterial:
        // Translucent (214 of 255, about 84 %), so it has to be laid over the window before its
        // contrast can be measured, as backgrounds() does.
        return dark ? QColor(0x32, 0x32, 0x35, 214) : QColor(0xF6, 0xF6, 0xF8, 214);
    }
    // Reached only by a value outside the cases above.
    return baseLabel(scheme);
}

QColor Theme::focusRingColor(ColorScheme scheme)
{
    // The accent as text takes it: it stands out on the window, the fields and the faint cards
    // (plain accent blue reads below 3:1 on a light field's fill).
    return textColor(scheme, ThemeColor::accent);
}

QColor Theme::textColor(ColorScheme scheme, ThemeColor role)
{
    // These roles must bypass ReadableColors::text, which returns opaque colours. It would take
    // the secondary label's red, green and blue without its 0.70 opacity, find them readable at
    // once and hand back the full label colour, so the label levels would look alike.
    switch (role) {
    case ThemeColor::label:
    case ThemeColor::secondaryLabel:
    case ThemeColor::tertiaryLabel:
    case ThemeColor::separator:
    case ThemeColor::windowBackground:
    case ThemeColor::controlBackground:
    case ThemeColor::barMaterial:
        return color(scheme, role);
    default:
        break;
    }
    return ReadableColors::text(scheme, color(scheme, role));
}

// The surfaces text may stand on, for checking contrast. Translucent ones are laid over what is
// behind them first, since a contrast ratio needs the colour actually seen.
QList<QColor> Theme::backgrounds(ColorScheme scheme)
{
    const QPalette colors = palette(scheme);
    const QColor window = color(scheme, ThemeColor::windowBackground);
    const QColor field = colors.color(QPalette::Base);
    // Cards and rows tinted with the secondary colour, up to 12 %.
    const QColor card = faded(color(scheme, ThemeColor::secondaryLabel), 0.12);
    return {window,
            over(card, window),
            over(card, field),
            colors.color(QPalette::Base),
            colors.color(QPalette::AlternateBase),
            colors.color(QPalette::Button),
            colors.color(QPalette::ToolTipBase),
            over(color(scheme, ThemeColor::barMaterial), window)};
}

QColor Theme::fieldBorder(ColorScheme scheme)
{
    return scheme == ColorScheme::dark ? QColor(0x8A, 0x8A, 0x8F) : QColor(0x7A, 0x7A, 0x7E);
}

QPalette Theme::palette(ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::dark;
    const QColor window = color(scheme, ThemeColor::windowBackground);
    const QColor button = dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xF7, 0xF7, 0xF9);
    const QColor text = color(scheme, ThemeColor::label);
    // Every role is set explicitly: the application resolves its palette against the style's, and
    // a role left unset would come back from the light standard palette.
    const QPalette derived(button, window);
    // Starts empty and is filled for all three groups alike; the disabled group's differences come
    // after the loop.
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The bevel shades have no role of their own in the theme, so they are taken from the
        // palette Qt derives from the button and window colours.
        for (const auto role :
             {QPalette::Light, QPalette::Midlight, QPalette::Dark, QPalette::Mid, QPalette::Shadow})
            palette.setColor(group, role, derived.color(group, role));
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, button);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, color(scheme, ThemeColor::controlBackground));
        palette.setColor(group, QPalette::AlternateBase,
                         dark ? QColor(0x26, 0x26, 0x28) : QColor(0xF4, 0xF4, 0xF6));
        // The fill is deepened until white text reaches 4.5:1 on it, so it goes together with the
        // HighlightedText set next; changing one alone breaks that ratio.
        palette.setColor(group, QPalette::Highlight, ReadableColors::accentFill(scheme));
        palette.setColor(group, QPalette::HighlightedText, ReadableColors::onAccentFill());
        // Links are text.
        palette.setColor(group, QPalette::Link, textColor(scheme, ThemeColor::accent));
        palette.setColor(group, QPalette::LinkVisited, textColor(scheme, ThemeColor::accent));
        // Most placeholders stand without a visible label, so they are read as text.
        palette.setColor(group, QPalette::PlaceholderText, color(scheme, ThemeColor::secondaryLabel));
        palette.setColor(group, QPalette::ToolTipBase,
                         dark ? QColor(0x3A, 0x3A, 0x3C) : QColor(0xFA, 0xFA, 0xFA));
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::BrightText, dark ? Qt::white : Qt::black);
    }
    // Has to follow the loop, which also writes the disabled group and would overwrite these
    // fainter colours.
    const QColor disabledText = withAlpha(text, 0.35);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Highlight,
                     withAlpha(ReadableColors::accentFill(scheme), 0.5));
    return palette;
}

ColorScheme Theme::schemeOf(const QPalette &palette)
{
    // Lightness is the mean of the largest and smallest channel. The theme's own windows give
    // about 0.17 in dark and 0.93 in light, so palette() is read back as the scheme it was built
    // for. A new window colour must stay on its side of 0.5, or currentScheme() would report the
    // wrong scheme.
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme Theme::currentScheme()
{
    return schemeOf(QGuiApplication::palette());
}

// The widget is not consulted: a palette of its own has no influence on the answer.
QColor Theme::colorFor(const QWidget *, ThemeColor role)
{
    return color(currentScheme(), role);
}

QColor Theme::textColorFor(const QWidget *, ThemeColor role)
{
    return textColor(currentScheme(), role);
}

QFont Theme::font(qreal pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    // Qt wants a pixel size above 0, so sizes are rounded and held at 1 or more: 12.5 gives 13,
    // 0.4 gives 1.
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont Theme::monospacedFont(qreal pixelSize)
{
    // Chosen once: the installed fonts do not change while the application runs.
    static const QString family = [] {
        // QFontInfo describes the font really matched, not the one asked for, so a system "fixed"
        // font that resolves to a proportional one is noticed. A null family means the system's
        // font is kept.
        if (QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).fixedPitch())
            return QString();
        const QStringList installed = QFontDatabase::families();
        for (const QString &known :
             {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
              QStringLiteral("Noto Mono"), QStringLiteral("Cousine"), QStringLiteral("FreeMono")}) {
            if (installed.contains(known) && QFontDatabase::isFixedPitch(known))
                return known;
        }
        // Last resort: the first installed family with "Mono" in its name. The name alone proves
        // nothing, so the pitch is checked too, and private families are passed over.
        for (const QString &candidate : installed) {
            if (candidate.contains(u"Mono", Qt::CaseInsensitive) && QFontDatabase::isFixedPitch(candidate) &&
                !QFontDatabase::isPrivateFamily(candidate))
                return candidate;
        }
        return QString();
    }();
    // Starting from the system's fixed font keeps its other properties; only the family is
    // replaced when a better one was found.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!family.isEmpty())
        font.setFamilies({family});
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setWeight(QFont::Normal);
    return font;
}

QFont Theme::font(TextStyle style, qreal pixelSize)
{
    struct Metrics {
        qreal size;
        QFont::Weight weight;
    };
    const Metrics metrics = [style]() -> Metrics {
        switch (style) {
        case TextStyle::largeTitle:
            return {26, QFont::Normal};
        case TextStyle::title:
            return {22, QFont::Normal};
        case TextStyle::title2:
            return {17, QFont::Normal};
        case TextStyle::title3:
            return {15, QFont::Normal};
        case TextStyle::headline:
            return {13, QFont::DemiBold};
        case TextStyle::body:
            return {13, QFont::Normal};
        case TextStyle::callout:
            return {12, QFont::Normal};
        case TextStyle::subheadline:
            return {11, QFont::Normal};
        case TextStyle::footnote:
            return {10, QFont::Normal};
        case TextStyle::caption:
            return {10, QFont::Normal};
        }
        return {13, QFont::Normal};
    }();
    // A positive `pixelSize` replaces the style's size but not its weight: headline at 16 is 16 px
    // DemiBold, while 0 or less gives its own 13 px.
    return font(pixelSize > 0 ? pixelSize : metrics.size, metrics.weight);
}

void Theme::setScheme(ColorScheme scheme)
{
    // With no QApplication there is no style or palette to set; the scheme is still stored and
    // announced.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // ThemeStyle has no Q_OBJECT macro, so only dynamic_cast can tell it from another style.
        // It is installed once and kept for later switches; the application owns it.
        if (!dynamic_cast<ThemeStyle *>(QApplication::style()))
            QApplication::setStyle(new ThemeStyle);
        // Done even when the scheme is unchanged: a first call with the platform's own scheme must
        // still install the theme's colours.
        QApplication::setPalette(palette(scheme));
    }
    // Compared before the member is overwritten and emitted last, so a slot finds both the member
    // and the application palette already switched.
    const bool changed = scheme != m_scheme;
    m_scheme = scheme;
    if (changed)
        Q_EMIT schemeChanged(scheme);
}

void Theme::follow(DesktopAppearance &appearance)
{
    // With `this` as context the connections end with either object, so the captured reference is
    // not used after the appearance is gone. The slots read the current value from the appearance
    // itself.
    connect(&appearance, &DesktopAppearance::preferredColorSchemeChanged, this,
            [this, &appearance] { applyPreference(appearance); });
    connect(&appearance, &DesktopAppearance::increasedContrastChanged, this,
            [this, &appearance] { setIncreasedContrast(appearance.increasedContrast()); });
    connect(&appearance, &DesktopAppearance::differentiateWithoutColorChanged, this,
            [this, &appearance] { setDifferentiateWithoutColor(appearance.differentiateWithoutColor()); });
    // The signals report later changes only, so the present values are fetched once here.
    applyPreference(appearance);
    setIncreasedContrast(appearance.increasedContrast());
    setDifferentiateWithoutColor(appearance.differentiateWithoutColor());
}

void Theme::setDifferentiateWithoutColor(bool differentiate)
{
    // Lets only real changes through, so listeners are not made to restyle for a repeated value.
    if (differentiate == m_differentiateWithoutColor)
        return;
    m_differentiateWithoutColor = differentiate;
    Q_EMIT differentiateWithoutColorChanged(differentiate);
}

void Theme::setIncreasedContrast(bool increased)
{
    if (increased == m_increasedContrast)
        return;
    // Stored before the signal, so a slot that asks the theme gets the new value.
    m_increasedContrast = increased;
    Q_EMIT increasedContrastChanged(increased);
}

void Theme::applyPreference(DesktopAppearance &appearance)
{
    // A desktop without a preference yields an empty optional, and the scheme recorded at
    // construction is used. Withdrawing a dark preference on a light platform therefore returns to
    // light.
    setScheme(appearance.preferredColorScheme().value_or(m_platformScheme));
}
