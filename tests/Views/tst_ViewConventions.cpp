/*
 * Checks the shared building blocks that screens are drawn with: theme colours and fonts, symbols
 * and named images, accessibility settings and motion. Drawings are judged by counting their
 * visible pixels, and the symbol names listed here are held against the full set that Symbols
 * reports. Theme works on the running application's style and palette, so a scheme set in one test
 * reaches live widgets and lasts beyond that test unless it is set back. The motion tests come as
 * a pair, the same calls once with reduced and once with full motion.
 */
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/NamedImages.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

namespace {

// Pixels of `image` that are drawn (alpha above a threshold).
int coverage(const QImage &image)
{
    // Alpha of 64 or less is not counted, so the faint edge of an anti-aliased stroke does not
    // pass for drawing. The count is in device pixels, which makes it grow with the pixel ratio,
    // and a null image gives 0.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            count += qAlpha(pixels.pixel(x, y)) > 64 ? 1 : 0;
    return count;
}

// The prompt list's search, help, pins and new-prompt row.
const QStringList promptListSymbols{"magnifyingglass", "xmark.circle.fill", "info.circle", "pin.fill",
                                    "plus"};

// Together with promptListSymbols this has to name every symbol in the set exactly once, because
// the sum of both sizes is compared with Symbols::names(). A new drawing without an entry here
// fails that check, and so does a name listed under two screens.
const QStringList issueSymbols{
    "rectangle.grid.2x2", "tray.full", "bolt", "bolt.fill", "bolt.slash", "curlybraces", "gearshape", "cpu",
    "list.bullet.rectangle", "questionmark.circle", "sidebar.leading", "text.alignleft", "pencil",
    "doc.on.doc", "checkmark", "checkmark.circle.fill", "clock", "clock.arrow.circlepath",
    // The markdown editor's toolbar.
    "arrow.uturn.backward", "arrow.uturn.forward", "bold", "italic", "textformat.size", "list.bullet",
    "list.number", "text.quote", "link",
    // The dashboard's cards, rows and metric picker.
    "play.fill", "stopwatch.fill", "number", "folder", "sparkles", "doc.text",
    "chevron.left.forwardslash.chevron.right", "chevron.down",
    // The run detail page: statuses, origins, buttons, cards and artifact kinds.
    "clock.fill", "arrow.triangle.2.circlepath", "xmark", "timer", "forward.fill", "stop.fill",
    "hand.point.up.left", "folder.badge.gearshape", "stopwatch", "arrow.up.forward.square", "arrow.clockwise",
    "terminal", "chevron.up", "photo", "doc",
    // The prompt editor's header.
    "pin", "trash",
    // Runs from the prompt editor.
    "chart.line.uptrend.xyaxis", "chevron.right",
    // The project sheet's artifact folder.
    "folder.badge.plus", "xmark.circle",
    // The prompt editor's settings cards.
    "nosign", "doc.badge.plus", "doc.append", "cube", "paperclip", "tray.and.arrow.down", "arrow.down.doc",
    "arrow.right.circle", "curlybraces.square", "curlybraces.square.fill",
    // The AI profiles screen.
    "checkmark.seal", "checkmark.seal.fill", "chevron.up.chevron.down", "exclamationmark.triangle.fill",
    // The triggers screen.
    "plus.circle", "square.and.pencil", "chart.bar.fill", "exclamationmark.triangle", "square.grid.2x2",
    "doc.richtext", "tablecells", "rectangle.on.rectangle", "music.note", "play.rectangle", "archivebox",
    "slider.horizontal.3", "arrow.up.left.and.arrow.down.right", "line.3.horizontal.decrease.circle",
    // The command bar's paste-and-run button.
    "clipboard",
    // The settings window.
    "play.circle.fill", "shippingbox", "square.and.arrow.down",
    // The help screen.
    "sidebar.right", "cpu.fill", "doc.fill", "doc.text.fill", "clipboard.fill", "envelope.fill",
    "arrow.down.to.line.compact", "point.3.connected.trianglepath.dotted", "lightbulb", "lightbulb.fill",
    "arrow.right",
    // The Shortcuts settings page's restore buttons.
    "arrow.counterclockwise",
    // The prompt sidebar's rows.
    "ellipsis", "doc.on.clipboard",
    // The prompt sidebar's empty list.
    "text.magnifyingglass"};

} // namespace

// All tests run in one QApplication, so changes to its palette and style carry over between them,
// while widgets and Motion objects are local to each test.
class tst_ViewConventions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void schemesHaveTheirOwnPalettesAndLabelLevels()
    {
        const QPalette light = Theme::palette(ColorScheme::light);
        const QPalette dark = Theme::palette(ColorScheme::dark);
        // Goes from scheme to palette and back, so schemeOf() must recognise the palettes that
        // Theme itself builds.
        QCOMPARE(Theme::schemeOf(light), ColorScheme::light);
        QCOMPARE(Theme::schemeOf(dark), ColorScheme::dark);
        QVERIFY(light.color(QPalette::WindowText).lightnessF() < 0.3f);
        QVERIFY(dark.color(QPalette::WindowText).lightnessF() > 0.7f);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const QColor label = Theme::color(scheme, ThemeColor::label);
            QCOMPARE(label.alphaF(), 1.0f);
            // QColor::rgb() leaves out the alpha, so this compares the base colour alone. The
            // lower label levels are the label colour made more transparent, not separate greys.
            QCOMPARE(Theme::color(scheme, ThemeColor::secondaryLabel).rgb(), label.rgb());
            // Just above what each level needs to be read (see tst_ThemeContrast).
            const bool dark = scheme == ColorScheme::dark;
            // The tolerance allows for rounding in the stored alpha and little more: in the dark
            // scheme 0.605 would pass and 0.62 would not.
            QVERIFY(qAbs(Theme::color(scheme, ThemeColor::secondaryLabel).alphaF() - (dark ? 0.60f : 0.70f)) <
                    0.01f);
            QVERIFY(qAbs(Theme::color(scheme, ThemeColor::tertiaryLabel).alphaF() - (dark ? 0.42f : 0.50f)) <
                    0.01f);
            // Has to stay translucent; full opacity would hide what lies behind the bar.
            QVERIFY(Theme::color(scheme, ThemeColor::barMaterial).alphaF() < 1.0f);
            // The selection is the accent deepened for the white text on it.
            QCOMPARE(Theme::palette(scheme).color(QPalette::Highlight), ReadableColors::accentFill(scheme));
        }
    }

    // Follows a switch from the theme through the application palette to a window already on
    // screen and to a label inside it that uses one of the theme's own colours.
    void switchingTheSchemeReachesLiveWidgets()
    {
        Theme theme;
        // Starts from a known scheme, so the later switch to dark is a real change whatever the
        // desktop uses.
        theme.setScheme(ColorScheme::light);
        // The application style must be a proxy around Fusion. The cast gives null for any other
        // kind of style, and the check after it stops the test before the pointer is used.
        auto *style = qobject_cast<QProxyStyle *>(QApplication::style());
        QVERIFY(style);
        QCOMPARE(style->baseStyle()->name().toLower(), QStringLiteral("fusion"));
        QWidget window;
        auto *label = new ThemedLabel(QStringLiteral("Secondary"), ThemeColor::secondaryLabel, &window);
        window.show();
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::light, ThemeColor::secondaryLabel));

        // Created after the first setScheme(), so it counts the switch to dark alone.
        QSignalSpy changed(&theme, &Theme::schemeChanged);
        theme.setScheme(ColorScheme::dark);
        QCOMPARE(changed.size(), 1);
        // Widgets take the application palette through posted events.
        QTRY_COMPARE(Theme::schemeOf(window.palette()), ColorScheme::dark);
        // Read only after the window has taken the dark palette, since the label's colour may
        // change with the same posted events.
        QCOMPARE(label->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::dark, ThemeColor::secondaryLabel));
        QCOMPARE(Theme::colorFor(label, ThemeColor::accent),
                 Theme::color(ColorScheme::dark, ThemeColor::accent));
        // The application keeps the palette after this local theme is gone, so light is put back
        // for the tests that follow.
        theme.setScheme(ColorScheme::light);
    }

    void textStylesAreLogicalPixels()
    {
        QCOMPARE(Theme::font(TextStyle::title2).pixelSize(), 17);
        QCOMPARE(Theme::font(TextStyle::headline).weight(), QFont::DemiBold);
        QCOMPARE(Theme::font(22, QFont::Bold).pixelSize(), 22);
        // QFont reports a point size of -1 when its size was set in pixels, which proves the size
        // does not go through points and the screen's DPI.
        QCOMPARE(Theme::font(22, QFont::Bold).pointSize(), -1);
    }

    // Works in both directions: each listed name must resolve and draw, and the count afterwards
    // makes sure the set contains no symbol that the lists leave out.
    void everySymbolOfTheScreensResolvesAndDraws()
    {
        for (const QString &name : issueSymbols + promptListSymbols) {
            QVERIFY2(Symbols::contains(name), qPrintable(name));
            const QPixmap image = Symbols::pixmap(name, 24, QColor(200, 30, 40));
            QVERIFY2(!image.isNull(), qPrintable(name));
            // More than 20 of the 576 pixels must be visible. That is low enough for thin shapes
            // such as a chevron but catches a symbol that resolves to an empty picture.
            QVERIFY2(coverage(image.toImage()) > 20, qPrintable(name));
        }
        QCOMPARE(Symbols::names().size(), issueSymbols.size() + promptListSymbols.size());
        // A name outside the set gives a null pixmap and no substitute drawing.
        QVERIFY(!Symbols::contains(QStringLiteral("star.fill")));
        QVERIFY(Symbols::pixmap(QStringLiteral("star.fill"), 24, Qt::black).isNull());
    }

    void symbolsAreTintedAndWeighted()
    {
        const QImage tinted = Symbols::pixmap(QStringLiteral("bolt.fill"), 32, QColor(20, 160, 60)).toImage();
        // The middle of the filled bolt lies inside the shape, so the pixel is fully opaque and
        // its colour can be compared exactly, without any blending at an edge.
        const QColor centre = tinted.pixelColor(16, 16);
        QCOMPARE(centre.alpha(), 255);
        QCOMPARE(centre.rgb(), QColor(20, 160, 60).rgb());
        // Weight is measured by area: the same pencil at the same size has to cover more pixels
        // when bold.
        const int regular = coverage(Symbols::pixmap(QStringLiteral("pencil"), 32, Qt::black).toImage());
        const int bold =
            coverage(Symbols::pixmap(QStringLiteral("pencil"), 32, Qt::black, SymbolWeight::bold).toImage());
        QVERIFY2(bold > regular, qPrintable(QStringLiteral("%1 vs %2").arg(bold).arg(regular)));
        const QPixmap sharp =
            Symbols::pixmap(QStringLiteral("clock"), 16, Qt::black, SymbolWeight::regular, 2.0);
        // The size asked for is in logical pixels: 16 at a ratio of 2.0 makes 32 device pixels a
        // side, which still lays out as 16.
        QCOMPARE(sharp.size(), QSize(32, 32));
        QCOMPARE(sharp.deviceIndependentSize(), QSizeF(16, 16));
    }

    // The symbol sheet, for a person to look at every drawing in both schemes and weights.
    void rendersTheSymbolSheet()
    {
        Theme theme;
        QWidget sheet;
        auto *grid = new QGridLayout(&sheet);
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setHorizontalSpacing(18);
        grid->setVerticalSpacing(6);
        const QStringList names = Symbols::names();
        for (int i = 0; i < names.size(); ++i) {
            // Each symbol takes a cell of two columns and two rows, six cells to a line. For i = 7
            // that is column 2 and row 2: regular in column 2, semibold in column 3, and the
            // caption in row 3 across both.
            const int column = (i % 6) * 2;
            const int row = (i / 6) * 2;
            // Created without a parent; adding it to the grid makes the sheet its parent, so it is
            // destroyed together with the sheet.
            auto *regular = new SymbolView(names.at(i), 22, SymbolWeight::regular, ThemeColor::label);
            auto *bold = new SymbolView(names.at(i), 22, SymbolWeight::semibold, ThemeColor::accent);
            grid->addWidget(regular, row, column, Qt::AlignCenter);
            grid->addWidget(bold, row, column + 1, Qt::AlignCenter);
            auto *caption = new ThemedLabel(names.at(i), ThemeColor::secondaryLabel);
            caption->setFont(Theme::font(TextStyle::caption));
            grid->addWidget(caption, row + 1, column, 1, 2, Qt::AlignCenter);
        }
        ScreenshotRenderer::render(sheet, QStringLiteral("symbols"), QSize(760, 300), theme);
        // The only check made here. How the drawings look is left to the person viewing the image.
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(sheet).isEmpty());
    }

    void theMarkIsOurOwnImage()
    {
        QVERIFY(NamedImages::contains(QStringLiteral("VellumcraftTransparent")));
        const QPixmap mark = NamedImages::pixmap(QStringLiteral("VellumcraftTransparent"), QSizeF(58, 58));
        QCOMPARE(mark.size(), QSize(58, 58));
        // Out of 3364 pixels, so a blank or nearly blank image fails even if it has the right
        // size.
        QVERIFY(coverage(mark.toImage()) > 500);
        QVERIFY(!NamedImages::contains(QStringLiteral("Missing")));
        QVERIFY(NamedImages::pixmap(QStringLiteral("Missing"), QSizeF(58, 58)).isNull());
    }

    // Reads everything back through QAccessible, as a screen reader would, so it tests what is
    // reported and not just what was stored on the widget.
    void accessibilityHelperReportsThroughTheAccessibleInterface()
    {
        // The visible text differs from the label set next, so reading "Dashboard" shows that the
        // label takes priority over the button's text.
        QPushButton button(QStringLiteral("Go"));
        Accessibility::setLabel(&button, QStringLiteral("Dashboard"));
        Accessibility::setHint(&button, QStringLiteral("Shows the dashboard"));
        Accessibility::setIdentifier(&button, QStringLiteral("railDashboard"));
        Accessibility::setValue(&button, QStringLiteral("Selected"));
        Accessibility::setSelected(&button, true);
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

        // The interface belongs to Qt's accessibility cache and must not be deleted here. It is
        // kept for the checks after later changes, which need it to report the current state.
        QAccessibleInterface *element = QAccessible::queryAccessibleInterface(&button);
        QVERIFY(element);
        QCOMPARE(element->role(), QAccessible::Button);
        QCOMPARE(element->text(QAccessible::Name), QStringLiteral("Dashboard"));
        QCOMPARE(element->text(QAccessible::Description), QStringLiteral("Shows the dashboard"));
        QCOMPARE(element->text(QAccessible::Value), QStringLiteral("Selected"));
        QVERIFY(element->state().selected);
        QCOMPARE(button.objectName(), QStringLiteral("railDashboard"));
        QAccessibleActionInterface *actions = element->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        actions->doAction(QAccessibleActionInterface::pressAction());
        // Checked right after doAction() with no event processing between, so the press has to
        // click the button before it returns, and only once.
        QCOMPARE(clicks, 1);

        Accessibility::setSelected(&button, false);
        // An empty value takes the earlier one away, so readers no longer hear "Selected".
        Accessibility::setValue(&button, QString());
        QVERIFY(!element->state().selected);
        QCOMPARE(element->text(QAccessible::Value), QString());

        QLabel decoration;
        Accessibility::setHidden(&decoration);
        QVERIFY(QAccessible::queryAccessibleInterface(&decoration)->state().invisible);
        // Hiding sets the invisible state but keeps a role, so the element is still a valid one
        // for code that asks for it directly.
        QVERIFY(QAccessible::queryAccessibleInterface(&decoration)->role() != QAccessible::NoRole);

        // A container of our own leaves its hidden parts out of the tree a reader walks, and a
        // painted part reports the role it is given.
        QWidget card;
        auto *shown = new QLabel(QStringLiteral("Runs"), &card);
        auto *painted = new QWidget(&card);
        auto *figure = new QLabel(QStringLiteral("19"), &card);
        Accessibility::setRole(painted, QAccessible::Separator);
        Accessibility::setHidden(figure);
        QAccessibleInterface *container = QAccessible::queryAccessibleInterface(&card);
        // The card has three child widgets, but the hidden figure is not counted. The remaining
        // ones are numbered without gaps, and child() and indexOfChild() have to agree on those
        // numbers.
        QCOMPARE(container->childCount(), 2);
        QCOMPARE(container->child(0)->object(), shown);
        QCOMPARE(container->child(1)->object(), painted);
        QCOMPARE(container->child(1)->role(), QAccessible::Separator);
        QCOMPARE(container->indexOfChild(container->child(1)), 1);
        // Without a description of its own, a figure's value is its description.
        Accessibility::setValue(&card, QStringLiteral("19, in the last 30 days"));
        QCOMPARE(QAccessible::queryAccessibleInterface(&card)->text(QAccessible::Description),
                 QStringLiteral("19, in the last 30 days"));
    }

    // With reduced motion both calls still reach their end result, but before returning: there is
    // no overlay to wait for and no animation to follow.
    void reducedMotionChangesAtOnce()
    {
        Motion motion;
        motion.setReduceMotion(true);
        QWidget widget;
        widget.resize(40, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        bool changed = false;
        // The callback must run within the call, because the result is checked on the next line
        // without waiting.
        motion.symbolReplace(&widget, [&changed] { changed = true; });
        QVERIFY(changed);
        QVERIFY(!widget.findChild<QLabel *>(QString::fromLatin1(Motion::crossFadeOverlayName)));

        widget.setProperty("offset", 0.0);
        // A null return means no animation was started. The value is already at its target, so
        // callers must test the pointer before using it.
        QVERIFY(!motion.spring(&widget, "offset", 12.0));
        QCOMPARE(widget.property("offset").toDouble(), 12.0);
    }

    void fullMotionCrossFadesAndSprings()
    {
        Motion motion;
        QWidget widget;
        widget.resize(40, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        bool changed = false;
        motion.symbolReplace(&widget, [&changed] { changed = true; });
        // The change itself is immediate here too; only the overlay label on top of the widget
        // takes time to fade.
        QVERIFY(changed);
        QVERIFY(widget.findChild<QLabel *>(QString::fromLatin1(Motion::crossFadeOverlayName)));
        // The overlay is a child of the widget and has to be removed when the fade ends, otherwise
        // each symbol change would leave another label behind.
        QTRY_VERIFY_WITH_TIMEOUT(
            !widget.findChild<QLabel *>(QString::fromLatin1(Motion::crossFadeOverlayName)), 2000);

        QWidget target;
        // Gives the dynamic property a starting value, so the animation has a number to run from:
        // 0 to 10.
        target.setProperty("offset", 0.0);
        // The animation deletes itself when it is done. QPointer turns null at that moment, which
        // the check after the wait relies on, whereas a plain pointer would dangle.
        QPointer<QPropertyAnimation> spring = motion.spring(&target, "offset", 10.0);
        QVERIFY(spring);
        QCOMPARE(spring->duration(), int(Motion::springResponse.count()));
        QTRY_COMPARE_WITH_TIMEOUT(target.property("offset").toDouble(), 10.0, 2000);
        QVERIFY(!spring);
        const QEasingCurve curve = Motion::springCurve();
        // The curve must begin at 0 and end at exactly 1, so that the animated property lands on
        // its target. Values in between are not limited here.
        QCOMPARE(curve.valueForProgress(0.0), 0.0);
        QCOMPARE(curve.valueForProgress(1.0), 1.0);
    }
};

// Widgets, pixmaps and the application style need a full QApplication, so the variant without a
// GUI would not do here.
QTEST_MAIN(tst_ViewConventions)
#include "tst_ViewConventions.moc"
