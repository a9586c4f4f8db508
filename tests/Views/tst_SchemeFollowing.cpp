/*
 * Checks that widgets coloured from the application's Theme follow a change of scheme while they
 * are on screen, and that borders, focus rings and provider marks reach a contrast of 3:1. The
 * main test builds a row's widget in dark, moves the scheme to light, dark and light again, and
 * after each step compares a picture of it with one of a widget newly built in that scheme. Rows
 * carry a builder and a size, Shown puts the result on screen, and RestyleCounter limits the
 * events a switch may cause. The one Theme object is shared by the tests, so cleanup() returns it
 * to light.
 */
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Dashboard/SparklineChart.h"
#include "Views/Dashboard/SummaryStat.h"
#include "Views/Dashboard/UsageLineChart.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/Projects/ProjectDetailsSheetState.h"
#include "Views/PromptEditor/RunProgressViews.h"
#include "Views/RunHistory/PlainTextCopyingTextView.h"
#include "Views/Style/ContrastRatio.h"
#include "Views/Style/ProviderLogos.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Theme.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

// Everything a row's widget may need; it outlives every widget of the row.
struct Needs {
    // The order of the members matters: demo is constructed from defaults, so defaults has to be
    // declared first, and it is destroyed after demo.
    InMemorySettingsStore defaults;
    GuidedDemoManager demo{defaults};
    RecordingAnnouncer announcer;
};

using Build = std::function<QWidget *(Needs &)>;

// Counts the restyling a widget tree receives: palette and style changes, which a widget that
// restyles itself from them would multiply without end.
class RestyleCounter final : public QObject {
public:
    // The filter goes on the root and on the descendants that exist at this moment; a child
    // created later is not counted. Qt drops the filter by itself when the counter is destroyed,
    // so a local counter needs no removal.
    explicit RestyleCounter(QWidget *root)
    {
        root->installEventFilter(this);
        for (QWidget *child : root->findChildren<QWidget *>())
            child->installEventFilter(this);
    }
    int count = 0;

protected:
    // Returning false passes the event on to the widget, so counting does not change the restyling
    // that is being measured.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

// findChildren() leaves out the root itself, hence the added one. The result scales the limit on
// restyle events: a button with two child widgets counts as 3 and may receive up to 12 events in
// one switch.
int widgetCount(const QWidget *root)
{
    return int(root->findChildren<QWidget *>().size()) + 1;
}

// A shown top-level holding the row's widget at a fixed size; a window itself (a sheet) stands alone.
struct Shown {
    // Owns the row's widget on either path: host is the widget itself, or a parent that adopts it
    // when the layout takes it in. The widget pointer is therefore only borrowed and must not be
    // deleted.
    std::unique_ptr<QWidget> host;
    QWidget *widget = nullptr;

    Shown(const Build &build, Needs &needs, QSize size)
    {
        widget = build(needs);
        if (widget->isWindow()) {
            host.reset(widget);
            widget->setFixedSize(size);
        } else {
            host = std::make_unique<QWidget>();
            auto *layout = new QVBoxLayout(host.get());
            layout->setContentsMargins(0, 0, 0, 0);
            layout->addWidget(widget);
            host->setFixedSize(size);
        }
        host->show();
    }

    // Takes the picture of the row's widget alone, not of its host. Pending events are handled
    // first, so that a queued repaint or layout is included, and both sides of a comparison are
    // brought to the same pixel format.
    QImage render() const
    {
        // Two windows take turns at being active: neither draws a focus ring.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        QCoreApplication::processEvents();
        return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }
};

// How many pixels differ between two renders of the same size.
int differingPixels(const QImage &a, const QImage &b)
{
    // A difference in size must not pass as a match, and reading b with a's coordinates could
    // leave the image. The result is one more than equal sizes can ever give: 3841 for a 120 by 32
    // image.
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int differing = 0;
    // Each unequal pair adds one, because the comparison converts to 0 or 1. There is no
    // tolerance: a pixel that is off by a single step in one channel counts as much as one of
    // another colour.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

// Gives seven points one day apart with values that rise and fall, so that the chart has a real
// line to draw. The third field runs 1000, 2000, 3000, 1000, 2000, 3000, 1000 and the last one
// climbs from 0 to 9000.
QList<DashboardUsagePoint> usagePoints()
{
    QList<DashboardUsagePoint> points;
    // A fixed day in UTC keeps the picture independent of the clock and the time zone of the
    // machine.
    const QDateTime day(QDate(2026, 3, 2), QTime(0, 0), QTimeZone::utc());
    for (int i = 0; i < 7; ++i)
        points.append({QUuid(), day.addDays(i), 1000 * (i % 3 + 1), i + 1, 1500 * i});
    return points;
}

} // namespace

// Lets a test table column hold a Build. The macro specialises a Qt template, so it has to stand
// at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Build)

class tst_SchemeFollowing : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // Runs after each data row as well as after each plain test, also when a check has failed
    // halfway, so a row that stopped in dark does not colour the next one.
    void cleanup() { theme.setScheme(ColorScheme::light); }

    // Every widget that bakes colours, built in dark and switched live: it survives, restyles a
    // bounded number of times, and looks as a fresh one built in the new scheme.
    void aLiveSwitchRestylesOnceAndMatchesAFreshBuild_data()
    {
        // A row holds a builder and not a finished widget because the test needs four of them: the
        // live one, and a fresh one for each of the three scheme steps.
        QTest::addColumn<Build>("build");
        QTest::addColumn<QSize>("size");
        QTest::newRow("symbol button") << Build([](Needs &) {
            return new SymbolPushButton(QStringLiteral("Run"), QStringLiteral("play.fill"));
        }) << QSize(120, 32);
        // The run detail's Stop Run: its style sheet's red once made it read its scheme as light.
        QTest::newRow("red prominent symbol button") << Build([](Needs &) {
            auto *button = new SymbolPushButton(QStringLiteral("Stop Run"), QStringLiteral("stop.fill"));
            button->setProminentTint(ThemeColor::red);
            return button;
        }) << QSize(140, 32);
        QTest::newRow("disabled accent symbol button") << Build([](Needs &) {
            auto *button = new SymbolPushButton(QStringLiteral("Run"), QStringLiteral("play.fill"));
            button->setProminentTint(ThemeColor::accent);
            button->setEnabled(false);
            return button;
        }) << QSize(120, 32);
        QTest::newRow("themed label") << Build([](Needs &) {
            return new ThemedLabel(QStringLiteral("Secondary text"), ThemeColor::secondaryLabel);
        }) << QSize(160, 24);
        QTest::newRow("summary stat") << Build([](Needs &) {
            auto *stat = new SummaryStat;
            stat->setStat(QStringLiteral("42"), QStringLiteral("Runs"), NamedColor::teal);
            return stat;
        }) << QSize(120, 60);
        QTest::newRow("sparkline") << Build([](Needs &) {
            auto *chart = new SparklineChart;
            chart->setValues({1, 4, 2, 6, 3});
            chart->setAccent(NamedColor::purple);
            return chart;
        }) << QSize(160, 60);
        QTest::newRow("usage chart") << Build([](Needs &) {
            auto *chart = new UsageLineChart;
            chart->setPoints(usagePoints());
            return chart;
        }) << QSize(360, 200);
        QTest::newRow("inline output card") << Build([](Needs &needs) {
            auto *card = new InlineOutputCard(needs.announcer, nullptr);
            card->setOutput(QStringLiteral("The answer\nover two lines"));
            return card;
        }) << QSize(320, 120);
        QTest::newRow("coloured run text") << Build([](Needs &) {
            // The ranges below read as start, length and colour. Positions 0 to 5 are "error:",
            // and 14 to 18 are "plain", since the line break takes position 13. Changing the text
            // means counting them again.
            auto *text = new PlainTextCopyingTextView;
            text->setContent(QStringLiteral("error: failed\nplain line"),
                             {{0, 6, ThemeColor::red}, {14, 5, ThemeColor::secondaryLabel}});
            return text;
        }) << QSize(240, 60);
        QTest::newRow("markdown editor") << Build([](Needs &) {
            auto *editor = new MarkdownRichTextEditor;
            editor->setMarkdown(QStringLiteral("Summarize {{input}} in **three** lines"));
            return editor;
        }) << QSize(420, 220);
        QTest::newRow("project sheet") << Build([](Needs &needs) -> QWidget * {
            Project project;
            project.name = QStringLiteral("Research");
            project.description = QStringLiteral("Papers and notes");
            return new ProjectDetailsSheet(ProjectDetailsSheetState::edit(project), needs.demo, nullptr);
        }) << QSize(ProjectDetailsSheet::sheetWidth, 420);
    }
    void aLiveSwitchRestylesOnceAndMatchesAFreshBuild()
    {
        QFETCH(Build, build);
        QFETCH(QSize, size);
        Needs needs;
        // Dark is set before the widget is built, so its first colours are the dark ones and the
        // first step of the loop, to light, is a real change.
        theme.setScheme(ColorScheme::dark);
        Shown live(build, needs, size);
        QVERIFY(QTest::qWaitForWindowExposed(live.host.get()));
        QCoreApplication::processEvents();
        // The followers are collected once and read again after every switch, which relies on a
        // restyle keeping them alive. The check for an empty list matters because the loop over
        // followers would otherwise pass without comparing anything.
        const QList<SchemeFollower *> followers = live.widget->findChildren<SchemeFollower *>();
        QVERIFY(!followers.isEmpty());

        // Each step differs from the scheme before it. Going back to dark and then to light again
        // also catches a widget that follows only its first switch, or that keeps something from
        // an earlier scheme.
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark, ColorScheme::light}) {
            // A new counter for each step starts from zero, and it watches the live widget only,
            // not the fresh one built further down.
            RestyleCounter counter(live.widget);
            // restyles() is read as a running total, so the values from before the switch are kept
            // and only the difference is judged.
            QList<int> restylesBefore;
            for (const SchemeFollower *follower : followers)
                restylesBefore.append(follower->restyles());
            theme.setScheme(scheme);
            QCoreApplication::processEvents();
            // The picture is taken before the counts are checked, so events that arrive only while
            // render() handles its queue are part of the count too.
            const QImage switched = live.render();
            // The palette reaches each widget once or twice (inherited and own); a few more for
            // style sheets re-polishing. Never an echo without end.
            QVERIFY2(counter.count <= 4 * widgetCount(live.widget),
                     qPrintable(QStringLiteral("%1 restyle events").arg(counter.count)));
            // Exactly one restyle is asked of each follower: a total going from 3 to 4 passes, 3
            // means the switch was missed and 5 means it was handled twice.
            for (qsizetype i = 0; i < followers.size(); ++i)
                QCOMPARE(followers.at(i)->restyles() - restylesBefore.at(i), 1);

            Shown fresh(build, needs, size);
            QVERIFY(QTest::qWaitForWindowExposed(fresh.host.get()));
            const QImage expected = fresh.render();
            const int differing = differingPixels(switched, expected);
            // Both pictures are saved before the check below, because a failing QVERIFY2 leaves
            // the function at once. Spaces in the row's name become hyphens, so "themed label" in
            // dark gives a name with "themed-label-dark" in it.
            if (differing != 0) {
                const QString stem =
                    QStringLiteral("/tmp/scheme-following-%1-%2")
                        .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'),
                             scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
                switched.save(stem + QStringLiteral("-switched.png"));
                expected.save(stem + QStringLiteral("-fresh.png"));
            }
            QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1 pixels differ").arg(differing)));
        }
    }

    // One field look from the theme: a border that stands 3:1 against the field, the cards and the
    // window, and the theme's focus ring (the accent as text takes it), in both schemes.
    void textFieldsHaveAVisibleBorderAndFocusRing_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void textFieldsHaveAVisibleBorderAndFocusRing()
    {
        QFETCH(ColorScheme, scheme);
        const QColor border = Theme::fieldBorder(scheme);
        const QColor accent = Theme::focusRingColor(scheme);
        // The ring is held to the same ratio as the border, because it takes the border's place on
        // a focused field and then has to mark the edge alone.
        for (const ThemeColor surface : {ThemeColor::controlBackground, ThemeColor::windowBackground}) {
            QVERIFY(contrastRatio(border, Theme::color(scheme, surface)) >= 3.0);
            QVERIFY(contrastRatio(accent, Theme::color(scheme, surface)) >= 3.0);
        }

        theme.setScheme(scheme);
        // The project sheet's fields and a multi-line field, as the style draws them on the sheet.
        Needs needs;
        Project project;
        project.name = QStringLiteral("Research");
        ProjectDetailsSheet sheet(ProjectDetailsSheetState::edit(project), needs.demo, nullptr);
        // The multi-line field is added before the sheet is shown: Qt shows existing children
        // together with their parent, while one added to a visible parent stays hidden until it is
        // shown itself.
        auto *multiLine = new QPlainTextEdit(&sheet);
        multiLine->setGeometry(10, 10, 200, 60);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QColor surface = Theme::color(scheme, ThemeColor::windowBackground);
        for (QWidget *field : QList<QWidget *>{sheet.nameField(), sheet.descriptionField(), multiLine}) {
            // A field with focus would show its ring, and the pixel read below is meant to be the
            // plain border.
            if (QApplication::focusWidget())
                QApplication::focusWidget()->clearFocus();
            // The sheet is grabbed, cropped to the field, so row 0 of the image is the field's top
            // edge as it appears on the sheet. The middle column keeps the reading away from the
            // corners.
            const QImage image = sheet.grab(field->geometry()).toImage();
            const QColor top = image.pixelColor(image.width() / 2, 0);
            QVERIFY2(contrastRatio(top, surface) >= 3.0,
                     qPrintable(field->objectName() + QStringLiteral(": ") + top.name()));
        }

        // Focused: the ring takes the border's place.
        QLineEdit field;
        // This field is never shown. The style is asked to paint it with an option that claims
        // focus, so the result does not depend on the window system making a window active.
        field.resize(160, 28);
        QStyleOptionFrame option;
        option.initFrom(&field);
        // initFrom() fills only what all style options share, so the frame's line width has to be
        // set by hand; it would otherwise stay 0.
        option.lineWidth = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &field);
        option.state |= QStyle::State_HasFocus | QStyle::State_Enabled;
        QImage focused(field.size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled before anything is painted on it.
        focused.fill(Theme::color(scheme, ThemeColor::controlBackground));
        {
            QPainter painter(&focused);
            field.style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, &field);
        }
        // Column 80 is the middle of the 160 pixel width. Rows 0 and 1 together require a ring at
        // least two pixels thick. Comparing rgb() values avoids a mismatch between two QColor
        // objects that store the same colour differently.
        QCOMPARE(focused.pixelColor(80, 0).rgb(), accent.rgb());
        QCOMPARE(focused.pixelColor(80, 1).rgb(), accent.rgb());
    }

    // Each provider's mark against the tile it is shown on: the dark marks get a light tile in dark.
    void providerMarksStandOutOnTheirTiles_data()
    {
        QTest::addColumn<AIBackend>("backend");
        QTest::newRow("claude") << AIBackend::claudeCLI;
        QTest::newRow("codex") << AIBackend::codexCLI;
        QTest::newRow("gemini") << AIBackend::geminiCLI;
        QTest::newRow("opencode") << AIBackend::opencodeCLI;
        QTest::newRow("openai api") << AIBackend::openAICompatibleAPI;
    }
    void providerMarksStandOutOnTheirTiles()
    {
        QFETCH(AIBackend, backend);
        const std::optional<QImage> logo = ProviderLogos::logoImage(backend);
        // Both optionals are checked before they are dereferenced, so a backend without a picture,
        // or a picture without a mark colour, fails its row and does not crash the run.
        QVERIFY(logo);
        const std::optional<QColor> mark = ProviderLogos::markColor(*logo);
        QVERIFY(mark);
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            // The tile is asked for with the logo and the scheme, so the same mark may get a
            // different background in light and dark; both have to reach 3:1.
            const QColor tile = ProviderLogos::tileColor(*logo, scheme);
            QVERIFY2(contrastRatio(*mark, tile) >= 3.0,
                     qPrintable(QStringLiteral("%1 on %2").arg(mark->name(), tile.name())));
        }
    }

    // The scheme is the application's: a tinted style sheet on a widget changes nothing about it.
    void aStyleSheetDoesNotChangeTheSchemeAWidgetReads()
    {
        theme.setScheme(ColorScheme::dark);
        SymbolPushButton button(QStringLiteral("Stop Run"), QStringLiteral("stop.fill"));
        button.setProminentTint(ThemeColor::red);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QCOMPARE(Theme::colorFor(&button, ThemeColor::label),
                 Theme::color(ColorScheme::dark, ThemeColor::label));
        // The tint must be present in the button's own style sheet, or the comparison above would
        // prove nothing. The expected text is the readable fill made from the dark scheme's red,
        // so a sheet composed from the light scheme's red does not count.
        QVERIFY(button.styleSheet().contains(
            ReadableColors::fill(Theme::color(ColorScheme::dark, ThemeColor::red)).name()));
    }
};

QTEST_MAIN(tst_SchemeFollowing)
#include "tst_SchemeFollowing.moc"
