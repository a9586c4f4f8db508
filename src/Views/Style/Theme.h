#pragma once

#include "Views/Style/ColorScheme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPalette>

class DesktopAppearance;
class QWidget;

// The semantic colours that custom widgets paint with.
enum class ThemeColor {
    label,          // primary text and symbols
    secondaryLabel, // 60 % (dark) to 70 % (light) of the label: small text, 4.5:1 on every background
    tertiaryLabel,  // about 45 % of the label: marks and large text only, at least 3:1
    accent,
    separator,
    windowBackground,
    controlBackground, // fields, lists, tiles
    green,
    red,
    orange,
    yellow,
    blue,
    purple,
    teal,
    mint,
    indigo,
    cyan,
    gray,
    barMaterial, // the translucent background of bars and rails
};

// Text sizes in logical pixels, named after the platform styles the screens are described in.
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption
};

// The application's look: one Fusion palette per colour scheme, switched at run time, and the
// semantic colours and text styles derived from it. Widgets ask for colours while painting
// (colorFor); a widget that bakes colours into a style sheet, a palette or a pixmap follows the
// scheme through SchemeFollower.
class Theme : public QObject {
    Q_OBJECT

public:
    // Remembers how light the platform's own palette is, for when the desktop states no
    // preference; construct it before any palette is set.
    explicit Theme(QObject *parent = nullptr);

    ColorScheme scheme() const { return m_scheme; }
    // Sets the Fusion style (once) and the scheme's palette on the application; signals a change.
    void setScheme(ColorScheme scheme);
    // Follows the desktop's preference from now on: the stated scheme, else the platform
    // palette's lightness, and its contrast. `appearance` must outlive the theme's use of it.
    void follow(DesktopAppearance &appearance);

    // Stronger borders and separators where the screens draw them; off unless the desktop asks.
    bool increasedContrast() const { return m_increasedContrast; }
    void setIncreasedContrast(bool increased);
    // Whether states shown by colour (a selected row or chip) carry a shape as well; off unless the
    // desktop asks.
    bool differentiateWithoutColor() const { return m_differentiateWithoutColor; }
    void setDifferentiateWithoutColor(bool differentiate);

    static QColor color(ColorScheme scheme, ThemeColor role);
    // The role as the colour of small text: the label roles as they are (they hold 4.5:1 already),
    // a tint such as orange or green moved towards the label colour just far enough to hold 4.5:1
    // on the window, fields and faint cards (8 %) on them, bare or under its own fill (up to 18 %).
    static QColor textColor(ColorScheme scheme, ThemeColor role);
    // The opaque backgrounds text and marks are drawn on: the window, fields and lists, alternate
    // rows, buttons, tool tips, the bars' material over the window, and cards tinted with the
    // secondary colour (up to 12 %) over the window and over fields.
    static QList<QColor> backgrounds(ColorScheme scheme);
    // The most a tint's fill behind its own text may be (a chip, a highlighted token).
    static constexpr qreal tintFillOpacity = 0.18;
    // `color` with its opacity multiplied by `factor` (a translucent role stays relatively so).
    static QColor faded(QColor color, qreal factor);
    // The border of every framed text field: at least 3:1 against the field, the cards and the
    // window of its scheme. A focused field adds a ring in the accent colour.
    static QColor fieldBorder(ColorScheme scheme);
    static constexpr qreal fieldRadius = 5;
    static constexpr qreal focusRingWidth = 2;
    // The keyboard focus ring's colour: at least 3:1 against the window, the cards and the fields
    // of its scheme. FocusVisibility draws the ring.
    static QColor focusRingColor(ColorScheme scheme);
    static QPalette palette(ColorScheme scheme);
    // Judged by the window colour's lightness.
    static ColorScheme schemeOf(const QPalette &palette);
    // The scheme the application shows now, read from the application palette. A widget's own
    // palette is no guide: its style sheet rewrites it (a red button's palette reads as light).
    static ColorScheme currentScheme();
    // The colour for `widget` as it is painted now: the application's scheme decides, whatever
    // the widget's palette holds.
    static QColor colorFor(const QWidget *widget, ThemeColor role);
    // textColor in the scheme the application shows now.
    static QColor textColorFor(const QWidget *widget, ThemeColor role);
    // The application font's family at the style's pixel size and weight.
    static QFont font(TextStyle style, qreal pixelSize = 0);
    // The application font's family at a size in logical pixels and a weight.
    static QFont font(qreal pixelSize, QFont::Weight weight);
    // The system's fixed-width font at a size in logical pixels, normal weight. Where fontconfig's
    // "monospace" is a family it does not flag as fixed pitch (Noto Sans Mono), an installed family
    // it does flag takes its place.
    static QFont monospacedFont(qreal pixelSize);

Q_SIGNALS:
    void schemeChanged(ColorScheme scheme);
    void increasedContrastChanged(bool increased);
    void differentiateWithoutColorChanged(bool differentiate);

private:
    void applyPreference(DesktopAppearance &appearance);

    ColorScheme m_scheme = ColorScheme::light;
    ColorScheme m_platformScheme = ColorScheme::light;
    bool m_increasedContrast = false;
    bool m_differentiateWithoutColor = false;
};
