/*
 * Checks how projects and prompts look: the colour behind a token, the geometry and emoji of the
 * avatars, and their painted result. The early tests compare plain values from the views, the tint
 * test grabs a widget and reads its pixels, and the last one renders a whole panel in both
 * schemes. A small builder supplies projects that differ in emoji and colour token, so the tests
 * need neither a store nor a view model.
 */
#include "Views/Controls/ColorSwatch.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QGridLayout>
#include <QTest>

namespace {

// The emoji doubles as the name, so an empty emoji also gives an empty name. Fields not set here
// keep their defaults, which is enough because the tests vary just the emoji and the token.
Project project(const QString &emoji, PromptColorToken token)
{
    Project value;
    value.name = emoji;
    value.iconEmoji = emoji;
    value.colorToken = token;
    return value;
}

} // namespace

class tst_ProjectAppearance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected colours are built with fromRgbF, so they go through the same rounding to 16-bit
    // channels as a colour made from these fractions. QColor compares those stored channels, and
    // an 8-bit value such as 61 for the red of blue, 0.24, could differ from them.
    void everyTokenHasItsColour_data()
    {
        QTest::addColumn<PromptColorToken>("token");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("blue") << PromptColorToken::blue << QColor::fromRgbF(0.24f, 0.48f, 0.94f);
        QTest::newRow("teal") << PromptColorToken::teal << QColor::fromRgbF(0.08f, 0.65f, 0.66f);
        QTest::newRow("green") << PromptColorToken::green << QColor::fromRgbF(0.22f, 0.68f, 0.37f);
        QTest::newRow("gold") << PromptColorToken::gold << QColor::fromRgbF(0.90f, 0.68f, 0.12f);
        QTest::newRow("orange") << PromptColorToken::orange << QColor::fromRgbF(0.92f, 0.48f, 0.18f);
        QTest::newRow("red") << PromptColorToken::red << QColor::fromRgbF(0.86f, 0.28f, 0.25f);
        QTest::newRow("pink") << PromptColorToken::pink << QColor::fromRgbF(0.84f, 0.36f, 0.64f);
        QTest::newRow("slate") << PromptColorToken::slate << QColor::fromRgbF(0.39f, 0.46f, 0.56f);
    }
    void everyTokenHasItsColour()
    {
        QFETCH(PromptColorToken, token);
        QFETCH(QColor, expected);
        QCOMPARE(color(token), expected);
        // Opacity is checked separately because the avatar applies its own 16 % tint, which would
        // come out too weak if the token colour were already translucent.
        QCOMPARE(color(token).alphaF(), 1.0f);
        QCOMPARE(color(token).spec(), QColor::Rgb);
    }

    void avatarsScaleWithTheirSize()
    {
        // The expected numbers are fractions of the side length: 40 * 0.28 = 11.2 for the corner,
        // 40 * 0.5 = 20 for the emoji, and 40 * 0.42 = 16.8 for the prompt symbol below.
        const ProjectAvatarView avatar(project(QStringLiteral("\U0001F680"), PromptColorToken::red), 40);
        QCOMPARE(avatar.sizeHint(), QSize(40, 40));
        QCOMPARE(avatar.cornerRadius(), 11.2);
        QCOMPARE(avatar.emojiPixelSize(), 20.0);
        const PromptAvatarView prompt(40);
        QCOMPARE(prompt.sizeHint(), QSize(40, 40));
        QCOMPARE(prompt.symbolPointSize(), 16.8);
        QCOMPARE(prompt.property("symbolName").toString(), QStringLiteral("text.alignleft"));
    }

    void theAvatarShowsTheEmojiAsStored()
    {
        // An empty emoji falls back to the folder U+1F4C1 when shown.
        QCOMPARE(ProjectAvatarView(project(QString(), PromptColorToken::blue), 24).shownEmoji(),
                 QStringLiteral("\U0001F4C1"));
        // A non-empty text is shown unchanged, with its leading space and both emoji. Trimming and
        // cutting to one character belong to saving, not to the view.
        QCOMPARE(
            ProjectAvatarView(project(QStringLiteral(" \U0001F680\U0001F389"), PromptColorToken::blue), 24)
                .shownEmoji(),
            QStringLiteral(" \U0001F680\U0001F389"));
    }

    void theAvatarIsTintedAndItsEmojiInColour()
    {
        Theme theme;
        theme.setScheme(ColorScheme::light);
        ProjectAvatarView avatar(project(QStringLiteral("\U0001F4C1"), PromptColorToken::blue), 64);
        avatar.resize(64, 64);
        // The pixel positions below equal widget coordinates at a device pixel ratio of 1, since
        // grab returns an image in device pixels.
        const QImage image = avatar.grab().toImage();
        // Near the top edge the square shows the token colour at 16 % over the window.
        const QColor window = Theme::color(ColorScheme::light, ThemeColor::windowBackground);
        // At x = 32 the sample lies midway between the rounded corners, and at y = 3 it is above
        // the centred emoji, so it sees just the tinted fill.
        const QColor fill = image.pixelColor(32, 3);
        const QColor blue = color(PromptColorToken::blue);
        // For a white window and a red channel of 61 in the token, the blend is 0.84 * 255 + 0.16
        // * 61, about 224. The tolerance below 4 absorbs rounding in the painting.
        QVERIFY2(qAbs(fill.red() - (0.84 * window.red() + 0.16 * blue.red())) < 4, qPrintable(fill.name()));
        QVERIFY2(qAbs(fill.blue() - (0.84 * window.blue() + 0.16 * blue.blue())) < 4,
                 qPrintable(fill.name()));
        // The folder is drawn by the colour emoji face, not as a grey outline.
        QVERIFY(ScreenshotRenderer::hasSaturatedPixel(image, QRect(16, 16, 32, 32)));
    }

    void rendersInLightAndDark()
    {
        Theme theme;
        QWidget panel;
        auto *grid = new QGridLayout(&panel);
        grid->setContentsMargins(20, 20, 20, 20);
        grid->setSpacing(14);
        // The last three emoji consist of several code points each: a flag of two regional
        // indicators, a thumb with a skin tone, and a family joined by U+200D. They must still be
        // drawn as one picture. The eight entries fill the eight columns that the caption spans.
        const QList<Project> projects{
            project(QStringLiteral("\U0001F4C1"), PromptColorToken::blue),
            project(QStringLiteral("\U0001F52C"), PromptColorToken::teal),
            project(QStringLiteral("\U0001F331"), PromptColorToken::green),
            project(QStringLiteral("\U0001F3C6"), PromptColorToken::gold),
            project(QStringLiteral("\U0001F4E3"), PromptColorToken::orange),
            project(QStringLiteral("\U0001F1EF\U0001F1F5"), PromptColorToken::red),
            project(QStringLiteral("\U0001F44D\U0001F3FD"), PromptColorToken::pink),
            project(QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), PromptColorToken::slate),
        };
        int column = 0;
        for (const Project &value : projects) {
            // The layout is installed on the panel, so adding a widget gives it the panel as
            // parent, and the panel deletes it when the test ends.
            grid->addWidget(new ProjectAvatarView(value, 24), 0, column, Qt::AlignCenter);
            grid->addWidget(new ProjectAvatarView(value, 40), 1, column, Qt::AlignCenter);
            grid->addWidget(new ColorSwatch(color(value.colorToken), 22), 2, column, Qt::AlignCenter);
            ++column;
        }
        grid->addWidget(new PromptAvatarView(24), 3, 0, Qt::AlignCenter);
        grid->addWidget(new PromptAvatarView(40), 3, 1, Qt::AlignCenter);
        grid->addWidget(new ProjectAvatarView(project(QString(), PromptColorToken::blue), 40), 3, 2,
                        Qt::AlignCenter);
        grid->addWidget(new ThemedLabel(QStringLiteral("Avatars at 24 and 40, swatches, prompt avatars"),
                                        ThemeColor::secondaryLabel),
                        4, 0, 1, 8);
        const auto shots =
            ScreenshotRenderer::render(panel, QStringLiteral("project-appearance"), QSize(460, 260), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        // Equal images would mean that switching the scheme did not reach the widgets.
        QVERIFY(shots.light != shots.dark);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(panel).isEmpty());
    }
};

// QTEST_MAIN creates the application object that widgets need before they can be built, which the
// guiless variant would not do. The moc file is included below because the Q_OBJECT class lives in
// a source file.
QTEST_MAIN(tst_ProjectAppearance)
#include "tst_ProjectAppearance.moc"
