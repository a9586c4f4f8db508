/*
 * Checks that the app's colours keep enough contrast in the light and dark schemes, at 4.5:1 for
 * small text and 3:1 for marks, borders and large text. It does so in three ways: arithmetic on
 * the theme's colours over the grounds listed here, a scan of the texts a column of real widgets
 * paints, and measurement of rendered pixels. The tests that render share one Theme object, whose
 * scheme they set before building widgets and which cleanup() returns to light. Pixel tests go
 * through render(), which shows a widget in a temporary window and hands back its image, and then
 * through measuredContrast(). A last test renders the elements for viewing and checks only that
 * both images exist.
 */
#include "Models/Run.h"
#include "Utilities/UuidText.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/NewPromptGhostRow.h"
#include "Views/Controls/SearchField.h"
#include "Views/Controls/SegmentedPicker.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Dashboard/ProjectPill.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/ProfileBadge.h"
#include "Views/PromptEditor/RecentRunsCard.h"
#include "Views/PromptEditor/RunProgressViews.h"
#include "Views/Style/ContrastRatio.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerEditorParts.h"
#include "support/PaintedTexts.h"
#include "support/ScreenshotRenderer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Every opaque ground text is drawn on, built here from the palette and the roles rather than
// taken from the theme's own list: the window, fields and lists, alternate rows, buttons, tool tips,
// the bars' material over the window, and the faint cards (the secondary colour at up to 12 %)
// over the window and over a field.
QList<std::pair<QString, QColor>> grounds(ColorScheme scheme)
{
    const QPalette palette = Theme::palette(scheme);
    const QColor window = Theme::color(scheme, ThemeColor::windowBackground);
    const QColor field = Theme::color(scheme, ThemeColor::controlBackground);
    // The card colour is still translucent here. It is flattened with over() below, once on the
    // window and once on a field, because a contrast ratio needs opaque colours.
    const QColor card = Theme::faded(Theme::color(scheme, ThemeColor::secondaryLabel), 0.12);
    // The names are more than labels: the tint rows of textRolesHoldTheirContrastOnEveryGround
    // pick out "window" and "field" by them. If both were renamed here alone, those rows would
    // skip every ground and pass without measuring anything.
    return {{QStringLiteral("window"), window},
            {QStringLiteral("field"), field},
            {QStringLiteral("palette window"), palette.color(QPalette::Window)},
            {QStringLiteral("palette base"), palette.color(QPalette::Base)},
            {QStringLiteral("alternate row"), palette.color(QPalette::AlternateBase)},
            {QStringLiteral("button"), palette.color(QPalette::Button)},
            {QStringLiteral("tool tip"), palette.color(QPalette::ToolTipBase)},
            {QStringLiteral("bar"), over(Theme::color(scheme, ThemeColor::barMaterial), window)},
            {QStringLiteral("card on window"), over(card, window)},
            {QStringLiteral("card on field"), over(card, field)}};
}

// Shared by the text role rows, which get one row per tint and scheme, and by the painted badges,
// which get one badge per tint. A new tint is covered by both once it is added here.
const QList<ThemeColor> tints{ThemeColor::accent, ThemeColor::green,  ThemeColor::red,    ThemeColor::orange,
                              ThemeColor::yellow, ThemeColor::blue,   ThemeColor::purple, ThemeColor::teal,
                              ThemeColor::mint,   ThemeColor::indigo, ThemeColor::cyan,   ThemeColor::gray};

// The contrast of what is drawn in `area` against the ground it is drawn on: the ground is the
// area's most common colour, the drawing its pixel furthest from it.
double measuredContrast(const QImage &image, const QRect &area)
{
    // The most common colour counts as the ground, so the area has to be chosen with more ground
    // than drawing in it.
    const QColor ground = groundColor(image, area);
    // Starts at 1, the contrast of a colour with itself, so an area where nothing was drawn yields
    // 1 and fails either minimum. The maximum is taken because smoothed glyph edges blend into the
    // ground; the most fully covered pixel shows the text's real colour.
    double best = 1;
    // QRect's bottom() and right() are the last row and column inside the area, hence <=. An area
    // 10 pixels high from 0 has bottom() 9.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            best = std::max(best, contrastRatio(QColor(image.pixel(x, y)), ground));
    return best;
}

// Project pills painted as the dashboard's tables paint them, one per line.
class PillColumn final : public QWidget {
public:
    explicit PillColumn(const QStringList &titles, QWidget *parent = nullptr)
        : QWidget(parent), m_titles(titles)
    {
        // Fills the widget with the palette's Base colour, the ground of lists and tables. Without
        // it the pills would be judged against the window colour.
        setAutoFillBackground(true);
        setBackgroundRole(QPalette::Base);
        // Uses the same 26 pixels per line as paintEvent, so no pill is cut off. The 12 titles of
        // the painted text test need 312 pixels.
        setMinimumSize(200, 26 * int(titles.size()));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        for (qsizetype i = 0; i < m_titles.size(); ++i)
            ProjectPill(m_titles.at(i)).paint(painter, QRectF(4, 26.0 * qreal(i), 190, 26), this);
    }

private:
    QStringList m_titles;
};

// Builds a run with just the fields set here. The caller passes the same `now` to the card, so a
// run of 3 minutes ago starts exactly 180 seconds before the card's own idea of the present.
Run runOf(RunStatus status, int minutesAgo, const QDateTime &now)
{
    Run run;
    // A fresh id for each run keeps the four runs in the card distinct although they share a name.
    run.id = UuidText::generate();
    run.promptNameSnapshot = QStringLiteral("Summarize paper");
    run.status = status;
    run.startedAt = now.addSecs(-60 * minutesAgo);
    return run;
}

} // namespace

// The theme is one member for all tests and data rows, so a scheme set by one row would carry over
// to the next without cleanup(). Tests of pure colour arithmetic pass the scheme as an argument
// and leave the member alone.
class tst_ThemeContrast : public QObject {
    Q_OBJECT

    Theme theme;

    // `widget` in a window of the scheme, laid out and painted.
    QImage render(QWidget &widget, const QSize &size)
    {
        // The host lives on the stack and becomes the widget's parent only for the time of the
        // rendering.
        QWidget host;
        host.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&host);
        // Takes 8 pixels on each side, so `size` is the host's size and not the widget's: a host
        // of 300 by 40 leaves 284 by 24 for the widget.
        layout->setContentsMargins(8, 8, 8, 8);
        widget.setParent(&host);
        layout->addWidget(&widget);
        host.resize(size);
        host.show();
        if (!QTest::qWaitForWindowExposed(&host))
            return {};
        // Lets pending layout and paint events run before the picture is taken.
        QCoreApplication::processEvents();
        // RGB32 has no alpha channel, so the pixels read later are plain opaque colours.
        QImage image = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Detached before the host is destroyed, because a QWidget deletes its children and the
        // caller still uses the widget and deletes it itself.
        widget.setParent(nullptr);
        return image.copy(widget.geometry());
    }

private Q_SLOTS:
    // Qt Test runs this after every data row, not just after each test function, so a row that
    // fails half way in the dark scheme does not affect the next.
    void cleanup() { theme.setScheme(ColorScheme::light); }

    // Text roles against every ground, in both schemes: small text 4.5:1; the tertiary role is for
    // marks and large text only, 3:1. A tint as text is also read on its own faint fill.
    void textRolesHoldTheirContrastOnEveryGround_data()
    {
        // Each scheme gets five role rows and twelve tint rows, 34 rows in all.
        QTest::addColumn<ColorScheme>("scheme");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<double>("minimum");
        // Left empty for the roles that have no fill of their own; the test takes that as the sign
        // to check every ground.
        QTest::addColumn<std::optional<QColor>>("fill"); // a tint's own fill: on the window and fields
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            const char *name = scheme == ColorScheme::dark ? "dark" : "light";
            // Captures `name` and `scheme` by reference, so it is used only within the same pass
            // of the loop. Leaving out `fill` marks a plain role.
            const auto row = [&](const char *role, const QColor &text, double minimum,
                                 std::optional<QColor> fill = std::nullopt) {
                QTest::addRow("%s %s", name, role) << scheme << text << minimum << fill;
            };
            row("label", Theme::color(scheme, ThemeColor::label), 4.5);
            row("secondary", Theme::color(scheme, ThemeColor::secondaryLabel), 4.5);
            row("placeholder", Theme::palette(scheme).color(QPalette::PlaceholderText), 4.5);
            row("tertiary (marks, large text)", Theme::color(scheme, ThemeColor::tertiaryLabel), 3.0);
            row("field border (non-text)", Theme::fieldBorder(scheme), 3.0);
            for (const ThemeColor tint : tints) {
                // The tint appears in the row name by its enum number, since no text name is at
                // hand here. The array is a named local so that constData() stays valid during the
                // call to row().
                const QByteArray role = "tint " + QByteArray::number(int(tint)) + " as text";
                // Still translucent; the test lays it over each ground, as its final colour
                // depends on what is beneath.
                const QColor fill = Theme::faded(Theme::color(scheme, tint), Theme::tintFillOpacity);
                row(role.constData(), Theme::textColor(scheme, tint), 4.5, fill);
            }
        }
    }
    void textRolesHoldTheirContrastOnEveryGround()
    {
        QFETCH(ColorScheme, scheme);
        QFETCH(QColor, text);
        QFETCH(double, minimum);
        QFETCH(std::optional<QColor>, fill);
        for (const auto &[name, ground] : grounds(scheme)) {
            // A plain role is measured once on each of the ten grounds. A tint is measured on two
            // grounds, bare and on its fill, which makes four checks.
            QList<QColor> under{ground};
            if (fill) {
                // Coloured text is drawn on the window and fields, bare or on its own fill.
                if (name != QStringLiteral("window") && name != QStringLiteral("field"))
                    continue;
                under << over(*fill, ground);
            }
            for (const QColor &back : under) {
                // The text colour may be translucent too, so it is first flattened onto the same
                // ground it is compared with. The failure message names that flattened colour.
                const double ratio = contrastRatio(over(text, back), back);
                QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1 on %2 (%3): %4")
                                                          .arg(over(text, back).name(), name, back.name())
                                                          .arg(ratio, 0, 'f', 2)));
            }
        }
    }

    // The accent under white text (a selected row, tab or segment, a prominent button) holds 4.5:1;
    // it stays the accent's hue, and the accent itself is left for rings and symbols.
    void whiteOnTheAccentFillReads_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void whiteOnTheAccentFillReads()
    {
        QFETCH(ColorScheme, scheme);
        const QPalette palette = Theme::palette(scheme);
        // A palette holds separate colours for the active and the inactive window, and a selected
        // row stays visible when its window loses focus, so both pairs are measured.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            const double ratio = contrastRatio(palette.color(group, QPalette::HighlightedText),
                                               palette.color(group, QPalette::Highlight));
            QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio, 'f', 2)));
        }
        // The fill that widgets can ask for directly is checked apart from the palette's
        // Highlight, because nothing in this test says the two are the same colour.
        QVERIFY(contrastRatio(ReadableColors::onAccentFill(), ReadableColors::accentFill(scheme)) >= 4.5);
        const QColor accent = Theme::color(scheme, ThemeColor::accent);
        // Hues run from 0 to 1, so 0.02 allows a shift of about 7 degrees: the fill may be darker
        // or lighter than the accent but not another colour.
        QVERIFY(qAbs(ReadableColors::accentFill(scheme).hsvHueF() - accent.hsvHueF()) < 0.02);
        QCOMPARE(Theme::focusRingColor(scheme), Theme::textColor(scheme, ThemeColor::accent));
    }

    // What list rows, pills, badges, segments and buttons paint themselves, text by text, against
    // the ground under each text: every one at 4.5:1 in both schemes.
    void paintedTextsOfPillsBadgesAndButtonsRead_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void paintedTextsOfPillsBadgesAndButtonsRead()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        QWidget column;
        column.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&column);
        QStringList projects{QStringLiteral("Default"), QStringLiteral("Research")};
        for (int i = 0; i < 10; ++i)
            projects.append(QStringLiteral("Project %1").arg(i));
        // Twelve pills: the two named projects and ten numbered ones.
        layout->addWidget(new PillColumn(projects, &column));
        for (const ThemeColor tint : tints) {
            auto *badge = new CapsuleBadge(QStringLiteral("Coming soon"), Theme::font(11, QFont::DemiBold),
                                           QSize(12, 4), &column);
            badge->setTint(tint);
            layout->addWidget(badge, 0, Qt::AlignLeft);
        }
        auto *picker = new SegmentedPicker({QStringLiteral("General"), QStringLiteral("Advanced")}, &column);
        // Selecting the first segment gets both looks painted at once, "General" as the selected
        // segment and "Advanced" as the plain one.
        picker->setCurrentIndex(0);
        layout->addWidget(picker, 0, Qt::AlignLeft);
        auto *run = new RunButton(&column);
        run->setText(QStringLiteral("Run Ctrl+Enter"));
        layout->addWidget(run, 0, Qt::AlignLeft);
        auto *badges = new QHBoxLayout;
        badges->addWidget(ProfileBadge::defaultBadge(&column));
        badges->addWidget(ProfileBadge::backendKindBadge(AIBackend::claudeCLI, &column));
        badges->addWidget(ProfileBadge::backendKindBadge(AIBackend::openAICompatibleAPI, &column));
        badges->addStretch(1);
        layout->addLayout(badges);
        auto *stop = new StopRunButton(&column);
        stop->setText(QStringLiteral("Stop"));
        layout->addWidget(stop, 0, Qt::AlignLeft);
        auto *barStop = new SymbolPushButton(QStringLiteral("Stop"), QStringLiteral("stop.fill"), &column);
        barStop->setProminentTint(ThemeColor::red);
        layout->addWidget(barStop, 0, Qt::AlignLeft);
        auto *recent = new RecentRunsCard(&column);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Four different outcomes, so that their differing status texts are painted in one pass.
        recent->setRuns({runOf(RunStatus::succeeded, 3, now), runOf(RunStatus::skipped, 5, now),
                         runOf(RunStatus::failed, 9, now), runOf(RunStatus::cancelled, 12, now)},
                        now);
        layout->addWidget(recent);
        // The height comes from the finished layout's size hint, so every widget gets its room and
        // its text is really painted.
        column.resize(420, column.sizeHint().height());
        column.show();
        QVERIFY(QTest::qWaitForWindowExposed(&column));
        // Checked before the contrast, because lowContrastTexts() can report only on texts that
        // were painted: a widget that drew nothing would otherwise count as readable. The match is
        // on whole strings and on case, so "DEFAULT" stands for the badge and "Default" for the
        // pill.
        const QStringList painted = paintedTexts(column);
        for (const QString &expected :
             {QStringLiteral("DEFAULT"), QStringLiteral("CLI"), QStringLiteral("API"), QStringLiteral("Stop"),
              QStringLiteral("Default"), QStringLiteral("Coming soon"), QStringLiteral("Advanced"),
              QStringLiteral("Skipped")})
            QVERIFY2(painted.contains(expected), qPrintable(expected));
        const QStringList findings = lowContrastTexts(column);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("\n  "))));
    }

    // The elements once measured too faint, rendered in each scheme and measured from the pixels.
    void renderedElementsMeasureUp_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void renderedElementsMeasureUp()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        // QVERIFY2 returns from the function it stands in, here the lambda. A failed measurement
        // is therefore recorded and the elements after it are still measured, whereas a plain
        // QVERIFY in the blocks below ends the whole test.
        const auto expect = [](const char *element, double ratio, double minimum) {
            QVERIFY2(ratio >= minimum, qPrintable(QStringLiteral("%1: %2 < %3")
                                                      .arg(QLatin1String(element))
                                                      .arg(ratio, 0, 'f', 2)
                                                      .arg(minimum)));
        };

        {
            auto *row = new NewPromptGhostRow;
            const QImage image = render(*row, QSize(360, 80));
            // Looked up by object name, so renaming the caption in the row breaks this test. The
            // check for null comes before its geometry is read.
            auto *caption = row->findChild<QWidget *>(QStringLiteral("newPromptCaption"));
            QVERIFY(caption);
            expect("new-item row subtitle", measuredContrast(image, caption->geometry()), 4.5);
            delete row;
        }
        {
            auto *search = new SearchField(SearchField::Look{});
            // A line edit shows its placeholder only while it is empty, so no text is set.
            search->lineEdit()->setPlaceholderText(QStringLiteral("Search prompts..."));
            const QImage image = render(*search, QSize(300, 48));
            expect("search placeholder", measuredContrast(image, search->lineEdit()->geometry()), 4.5);
            delete search;
        }
        {
            auto *caption = new ElidedLabel(QStringLiteral("Shown in the menu bar"),
                                            Theme::font(TextStyle::caption), ThemeColor::secondaryLabel);
            const QImage image = render(*caption, QSize(300, 40));
            expect("caption", measuredContrast(image, image.rect()), 4.5);
            delete caption;
        }
        {
            auto *warning = new ElidedLabel(QStringLiteral("Claude Code is not installed"),
                                            Theme::font(11, QFont::Normal), ThemeColor::orange);
            const QImage image = render(*warning, QSize(300, 40));
            expect("orange profile warning", measuredContrast(image, image.rect()), 4.5);
            delete warning;
        }
        {
            auto *chip = new TriggerEditorParts::StatusChip;
            chip->setEnabledState(true);
            // The extra 16 pixels make up for the host's margins of 8 on each side and leave the
            // chip its own size hint.
            const QImage image = render(*chip, chip->sizeHint() + QSize(16, 16));
            // The words only: the dot before them is a mark.
            expect("\"Enabled\" pill", measuredContrast(image, image.rect().adjusted(25, 0, 0, 0)), 4.5);
            delete chip;
        }
        {
            auto *editor = new MarkdownRichTextEditor;
            editor->setMarkdown(QStringLiteral("{{VAR:date}}"));
            const QImage image = render(*editor, QSize(320, 120));
            MarkdownTextView *view = editor->textView();
            QTextCursor end(view->document());
            end.movePosition(QTextCursor::EndOfBlock);
            // cursorRect() gives viewport coordinates, while the image is of the whole editor, so
            // the corners are mapped below. They are also drawn in by 2 pixels at the sides and 1
            // above and below to stay within the fill.
            const QRect first = view->cursorRect(QTextCursor(view->document()));
            const QRect last = view->cursorRect(end);
            // Inside the highlight: its fill is the ground there.
            const QRect token(view->viewport()->mapTo(editor, QPoint(first.right() + 2, first.top() + 1)),
                              view->viewport()->mapTo(editor, QPoint(last.left() - 2, last.bottom() - 1)));
            // Guards the measurement: a token that was never laid out would give a tiny or
            // negative rectangle, from which no contrast could be read.
            QVERIFY(token.width() > 20);
            expect("token highlight", measuredContrast(image, token), 4.5);
            delete editor;
        }
        {
            auto *toggle = new SwitchButton;
            toggle->setChecked(false);
            QWidget holder;
            const QImage image = render(*toggle, QSize(80, 40));
            // The track right of the knob against the window around the switch.
            const QColor track = image.pixelColor(image.width() - 6, image.height() / 2);
            const QColor ground = Theme::color(scheme, ThemeColor::windowBackground);
            // The track is a shape and not text, so the 3:1 minimum applies.
            expect("switch track when off", contrastRatio(track, ground), 3.0);
            delete toggle;
        }
    }

    // The same elements side by side, for a person to look at in both schemes.
    void theElementsRenderTogether()
    {
        QWidget column;
        auto *layout = new QVBoxLayout(&column);
        layout->addWidget(new NewPromptGhostRow(&column));
        auto *search = new SearchField(SearchField::Look{}, &column);
        search->lineEdit()->setPlaceholderText(QStringLiteral("Search prompts..."));
        layout->addWidget(search);
        layout->addWidget(new ElidedLabel(QStringLiteral("Shown in the menu bar"),
                                          Theme::font(TextStyle::caption), ThemeColor::secondaryLabel,
                                          &column));
        layout->addWidget(new ElidedLabel(QStringLiteral("Claude Code is not installed"),
                                          Theme::font(11, QFont::Normal), ThemeColor::orange, &column));
        // Shown in the state a new chip starts with, next to one explicitly set to not enabled.
        auto *chip = new TriggerEditorParts::StatusChip(&column);
        layout->addWidget(chip, 0, Qt::AlignLeft);
        auto *paused = new TriggerEditorParts::StatusChip(&column);
        paused->setEnabledState(false);
        layout->addWidget(paused, 0, Qt::AlignLeft);
        auto *editor = new MarkdownRichTextEditor(&column);
        editor->setMarkdown(QStringLiteral("Write about {{VAR:date}} for {{VAR:project-name}}."));
        editor->setFixedHeight(60);
        layout->addWidget(editor);
        auto *off = new SwitchButton(&column);
        layout->addWidget(off, 0, Qt::AlignLeft);
        auto *on = new SwitchButton(&column);
        on->setChecked(true);
        layout->addWidget(on, 0, Qt::AlignLeft);
        // The renderer is handed the theme itself and returns one picture per scheme, so this test
        // needs no data rows. No contrast is measured here.
        const ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::render(column, QStringLiteral("contrast-elements"), QSize(420, 420), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }
};

// Creates a full QApplication, which widgets need. The moc include after it is required because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(tst_ThemeContrast)
#include "tst_ThemeContrast.moc"
