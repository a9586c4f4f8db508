// The dashboard's texts, layout rules and chart geometry: pure functions of values and sizes.
#include "Views/Dashboard/DashboardFormatters.h"
#include "Views/Dashboard/DashboardGeometry.h"
#include "Views/Formatting/LocaleFormatting.h"
#include "Views/Formatting/RelativeRunTime.h"

#include <QLocale>
#include <QSet>
#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Stands in rows as input and not as an expected value, because NaN compares unequal even to
// itself. The rows that use it pin what a formatter or layout function falls back to.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// `count` days from 1 April 2026 with the given totals on the first day and zeros after it.
QList<DashboardUsagePoint> points(int count, qint64 tokens = 0, qint64 runs = 0, qint64 durationMs = 0)
{
    // Day i is built as 1 + i in April, so count must not exceed 30; QDate would be invalid beyond
    // that. The largest count used here is 14.
    QList<DashboardUsagePoint> list;
    for (int i = 0; i < count; ++i) {
        DashboardUsagePoint point;
        point.date = QDateTime(QDate(2026, 4, 1 + i), QTime(0, 0), Qt::UTC);
        // With all totals on the first day, the sum over the list equals the argument and the
        // daily average is the argument divided by count: points(14, 7000) gives 7000 in total and
        // 500 a day.
        if (i == 0) {
            point.tokens = tokens;
            point.runCount = runs;
            point.durationMs = durationMs;
        }
        list.append(point);
    }
    return list;
}

// A failing QVERIFY2 returns from this helper only. The failure is recorded against the running
// test, but the caller carries on, so a loop over points reports each one that is off.
void compareNear(const QPointF &actual, const QPointF &expected)
{
    QVERIFY2(qAbs(actual.x() - expected.x()) < 1e-9 && qAbs(actual.y() - expected.y()) < 1e-9,
             qPrintable(QStringLiteral("(%1, %2) != (%3, %4)")
                            .arg(actual.x())
                            .arg(actual.y())
                            .arg(expected.x())
                            .arg(expected.y())));
}

} // namespace

// Qt Test stores column values as metatypes, so each own type used in addColumn and QFETCH is
// declared here, at global scope and before the class that uses it. QList of a declared type then
// needs no declaration of its own.
Q_DECLARE_METATYPE(UsageMetricMode)
Q_DECLARE_METATYPE(RunStatus)
Q_DECLARE_METATYPE(NamedColor)
Q_DECLARE_METATYPE(DashboardUsagePoint)
Q_DECLARE_METATYPE(UsageChartDateLabel)

class tst_DashboardFormatting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row. The default
    // locale is process-wide and percentages() and localeTexts() change it, so without this reset
    // the English texts expected elsewhere would depend on the order of the tests.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void compactCounts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("below a thousand") << qint64(999) << "999";
        QTest::newRow("a thousand") << qint64(1000) << "1K";
        QTest::newRow("thousands round") << qint64(12345) << "12K";
        // The unit follows from the raw count, before rounding: 999999 is below a million, so it
        // is shown in thousands, and 999.999 rounds to 1000 without moving up to "1.0M".
        QTest::newRow("rounds up inside thousands") << qint64(999999) << "1000K";
        QTest::newRow("a million") << qint64(1000000) << "1.0M";
        // Millions keep one decimal, even a zero one as in the row above, while thousands have
        // none: 2.345678 becomes 2.3.
        QTest::newRow("millions") << qint64(2345678) << "2.3M";
        // Negative counts get no unit, whatever their size; they are written in full with the
        // locale's grouping.
        QTest::newRow("negative stays localized") << qint64(-1500) << "-1,500";
    }
    void compactCounts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(formatCompactCount(count), text);
    }

    void durations_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0s";
        QTest::newRow("seconds") << qint64(45000) << "45s";
        // Time is cut, not rounded: 59.999 seconds reads 59s, so a duration never shows a minute
        // that has not been completed.
        QTest::newRow("just under a minute") << qint64(59999) << "59s";
        QTest::newRow("a minute") << qint64(60000) << "1m";
        QTest::newRow("just under an hour") << qint64(3599999) << "59m";
        QTest::newRow("an hour") << qint64(3600000) << "1h";
        // From one minute on, seconds are left out, and a zero minute part is dropped too: 1 h 0
        // min 59.999 s is just "1h". One millisecond more makes the minute full and gives "1h 1m".
        QTest::newRow("an hour and 59 seconds") << qint64(3659999) << "1h";
        QTest::newRow("an hour and a minute") << qint64(3660000) << "1h 1m";
        QTest::newRow("hours and minutes") << qint64(7380000) << "2h 3m";
        // The cast on the first factor makes the product 64-bit; 4,442,400,000 does not fit in 32
        // bits. Hours are the largest unit and carry no thousands separator, unlike counts.
        QTest::newRow("no grouping") << qint64(3600000) * 1234 << "1234h";
    }
    void durations()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, text);
        QCOMPARE(formatUsageDuration(milliseconds), text);
    }

    void percentages_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("text");
        QTest::newRow("half") << "en_US" << 0.5 << "50%";
        QTest::newRow("none") << "en_US" << 0.0 << "0%";
        QTest::newRow("whole") << "en_US" << 1.0 << "100%";
        QTest::newRow("no fraction digits") << "en_US" << 0.873 << "87%";
        // Fractions above one are not clamped here, in contrast to the ring in ringGeometry(),
        // which stops at full.
        QTest::newRow("over one") << "en_US" << 1.5 << "150%";
        QTest::newRow("not a number") << "en_US" << notANumber << "0%";
        // The position of the sign and the space before it come from the locale. German puts a
        // no-break space there, written as an escape because it would look like an ordinary space
        // in the source.
        QTest::newRow("sign after a space") << "de_DE" << 0.5 << QStringLiteral("50\u00A0%");
        QTest::newRow("sign first") << "tr_TR" << 0.5 << "%50";
        QTest::newRow("C reads as English") << "C" << 0.25 << "25%";
    }
    void percentages()
    {
        QFETCH(QString, locale);
        QFETCH(double, fraction);
        QFETCH(QString, text);
        // formatSuccessRate() takes no locale argument, so the row's locale has to be made the
        // default before the call. It replaces the one set by init(), which restores it before the
        // next row.
        QLocale::setDefault(QLocale(locale));
        QCOMPARE(formatSuccessRate(fraction), text);
    }

    void totalsAndAverages_data()
    {
        QTest::addColumn<QList<DashboardUsagePoint>>("points");
        QTest::addColumn<UsageMetricMode>("mode");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("average");
        QTest::newRow("no points, tokens") << QList<DashboardUsagePoint>() << UsageMetricMode::tokens << "0"
                                           << "0";
        // The average of runs has one decimal even when it is zero, while the total is a whole
        // number. Tokens and runtime use the same form for both texts. An empty list must give
        // zeros and not a division by zero.
        QTest::newRow("no points, runs") << QList<DashboardUsagePoint>() << UsageMetricMode::runs << "0"
                                         << "0.0";
        QTest::newRow("no points, runtime")
            << QList<DashboardUsagePoint>() << UsageMetricMode::runtime << "0s"
            << "0s";
        QTest::newRow("tokens") << points(14, 7000) << UsageMetricMode::tokens << "7K"
                                << "500";
        QTest::newRow("runs") << points(14, 0, 3) << UsageMetricMode::runs << "3"
                              << "0.2";
        // 90000 ms over 14 days is about 6428 ms, cut to 6s; the total of 90 seconds is likewise
        // cut to 1m.
        QTest::newRow("runtime") << points(14, 0, 0, 90000) << UsageMetricMode::runtime << "1m"
                                 << "6s";
        QTest::newRow("grouped runs") << points(2, 0, 12345) << UsageMetricMode::runs << "12,345"
                                      << "6,172.5";
        // The two joined lists hold the largest qint64 twice, with a zero day between them, so a
        // plain sum would overflow. The total has to stop at 9223372036854775807, and the average
        // is that limit divided by the three points.
        QTest::newRow("saturating tokens")
            << (points(2, std::numeric_limits<qint64>::max()) + points(1, std::numeric_limits<qint64>::max()))
            << UsageMetricMode::tokens << "9223372036854.8M"
            << "3074457345618.3M";
    }
    void totalsAndAverages()
    {
        // The fetched variable hides the helper function points() in this scope, so the helper can
        // be called in the data function but not here.
        QFETCH(QList<DashboardUsagePoint>, points);
        QFETCH(UsageMetricMode, mode);
        QFETCH(QString, total);
        QFETCH(QString, average);
        QCOMPARE(formatUsageTotal(points, mode), total);
        QCOMPARE(formatUsageDailyAverage(points, mode), average);
    }

    void metricValues_data()
    {
        QTest::addColumn<UsageMetricMode>("mode");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Halves go away from zero on both sides, as this row and the next show; rounding half to
        // even would give 2 and -2.
        QTest::newRow("runs round half away from zero") << UsageMetricMode::runs << 2.5 << "3";
        QTest::newRow("negative half") << UsageMetricMode::runs << -2.5 << "-3";
        QTest::newRow("two thirds of five") << UsageMetricMode::runs << 10.0 / 3 << "3";
        // Tokens are cut and not rounded like runs. Rounding 999.9 would give 1000 and so change
        // the text to "1K".
        QTest::newRow("tokens drop the fraction") << UsageMetricMode::tokens << 999.9 << "999";
        QTest::newRow("tokens compact") << UsageMetricMode::tokens << 2345678.0 << "2.3M";
        QTest::newRow("runtime drops the fraction") << UsageMetricMode::runtime << 59999.9 << "59s";
        // Values that are not finite are shown as zero in the form of their metric, hence "0s" for
        // runtime and plain "0" for runs in the next row.
        QTest::newRow("not a number") << UsageMetricMode::runtime << notANumber << "0s";
        QTest::newRow("infinite") << UsageMetricMode::runs << infinity << "0";
    }
    void metricValues()
    {
        QFETCH(UsageMetricMode, mode);
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(formatUsageMetricValue(mode, value), text);
    }

    void peakAndLatest_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("no values") << QList<double>() << "Peak 0, latest 0";
        QTest::newRow("one value twice") << QList<double>{5} << "Peak 5, latest 5";
        // The summary cuts fractions, so 3.9 reads 3, whereas formatUsageMetricValue() rounds
        // runs. It also writes numbers in full with grouping: the next row expects 1,204 and not
        // 1K.
        QTest::newRow("fractions dropped") << QList<double>{3.9, 2.2} << "Peak 3, latest 2";
        QTest::newRow("grouping") << QList<double>{1204, 3} << "Peak 1,204, latest 3";
        // Each value that is not finite is replaced before the peak is sought, otherwise infinity
        // would win. The peak is therefore 2, and the last entry, being infinite, counts as 0.
        QTest::newRow("non-finite as zero") << QList<double>{notANumber, 2, infinity} << "Peak 2, latest 0";
    }
    void peakAndLatest()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, text);
        QCOMPARE(peakLatestSummary(values), text);
    }

    void screenColumns_data()
    {
        // One width drives three independent decisions, so each row fixes all of them together.
        // Pairs such as 735/736 and 960/961 sit directly on either side of a change: the third
        // hero column appears at 736 and the side-by-side panels only above 960.
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("hero");
        QTest::addColumn<int>("compact");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("narrow") << 100.0 << 1 << 2 << false;
        QTest::newRow("200") << 200.0 << 1 << 2 << false;
        QTest::newRow("300") << 300.0 << 1 << 2 << false;
        QTest::newRow("360") << 360.0 << 1 << 3 << false;
        QTest::newRow("485") << 485.0 << 1 << 4 << false;
        QTest::newRow("499") << 499.0 << 2 << 4 << false;
        QTest::newRow("700") << 700.0 << 2 << 5 << false;
        QTest::newRow("701") << 701.0 << 2 << 5 << false;
        QTest::newRow("735") << 735.0 << 2 << 6 << false;
        QTest::newRow("736") << 736.0 << 3 << 6 << false;
        QTest::newRow("960") << 960.0 << 3 << 6 << false;
        QTest::newRow("961") << 961.0 << 3 << 6 << true;
        // More width does not add compact columns beyond six; the count has been the same since
        // 735.
        QTest::newRow("1000 keeps six metrics") << 1000.0 << 3 << 6 << true;
        // Comparisons with NaN are false, so a chain of width checks could end in any branch. The
        // expected outcome is the narrowest layout.
        QTest::newRow("not a number") << notANumber << 1 << 2 << false;
    }
    void screenColumns()
    {
        QFETCH(double, width);
        QFETCH(int, hero);
        QFETCH(int, compact);
        QFETCH(bool, sideBySide);
        QCOMPARE(heroColumnCount(width), hero);
        QCOMPARE(compactColumnCount(width), compact);
        QCOMPARE(panelsSideBySide(width), sideBySide);
    }

    void heroCardGeometry_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("visualWidth");
        QTest::addColumn<double>("visualHeight");
        QTest::addColumn<double>("textWidth");
        QTest::addColumn<QPointF>("centre");
        // In these rows the centre lies 18 plus half the visual's width from the right edge, and
        // 10 below the middle of the card: 300 - 18 - 93 / 2 = 235.5 and 148 / 2 + 10 = 84.
        QTest::newRow("300 by 148") << QSizeF(300, 148) << 93.0 << 74.0 << 185.0 << QPointF(235.5, 84);
        // Here the widths stop shrinking with the card. The 22 left over beside text and visual in
        // the 300 and 500 wide rows would leave 200 - 74 - 22 = 104 for the text, but it keeps
        // 122.
        QTest::newRow("floors") << QSizeF(200, 148) << 74.0 << 74.0 << 122.0 << QPointF(145, 84);
        QTest::newRow("ceilings") << QSizeF(500, 200) << 102.0 << 88.0 << 376.0 << QPointF(431, 110);
        QTest::newRow("short card") << QSizeF(300, 100) << 93.0 << 68.0 << 185.0 << QPointF(235.5, 60);
    }
    void heroCardGeometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, visualWidth);
        QFETCH(double, visualHeight);
        QFETCH(double, textWidth);
        QFETCH(QPointF, centre);
        const HeroCardLayout layout = heroCardLayout(size);
        QCOMPARE(layout.visualWidth, visualWidth);
        QCOMPARE(layout.visualHeight, visualHeight);
        QCOMPARE(layout.textColumnWidth, textWidth);
        compareNear(layout.visualCenter, centre);
    }

    void pillColours_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<NamedColor>("dot");
        QTest::addColumn<QString>("text");
        // Queued and running share blue, and failed, timed out and stopped share red, so the
        // colour alone does not identify a status. That is why the text is checked in the same
        // row.
        QTest::newRow("queued") << RunStatus::queued << NamedColor::blue << "Queued";
        QTest::newRow("running") << RunStatus::running << NamedColor::blue << "Running";
        QTest::newRow("succeeded") << RunStatus::succeeded << NamedColor::green << "Succeeded";
        QTest::newRow("failed") << RunStatus::failed << NamedColor::red << "Failed";
        QTest::newRow("timed out") << RunStatus::timeout << NamedColor::red << "Timed out";
        QTest::newRow("skipped") << RunStatus::skipped << NamedColor::yellow << "Skipped";
        QTest::newRow("stopped") << RunStatus::cancelled << NamedColor::red << "Stopped";
    }
    void pillColours()
    {
        QFETCH(RunStatus, status);
        QFETCH(NamedColor, dot);
        QFETCH(QString, text);
        QCOMPARE(statusPillColor(status), dot);
        QCOMPARE(label(status), text);
    }

    // A title keeps its tint across launches (fixed values, not only equal within one process);
    // titles spread over all six.
    void projectTintsAreStable()
    {
        QCOMPARE(projectPillTint(QStringLiteral("Research")), NamedColor::indigo);
        QCOMPARE(projectPillTint(QStringLiteral("Marketing")), NamedColor::blue);
        QSet<NamedColor> seen;
        // The titles are fixed, so the outcome is the same in every run. Comparing whole sets
        // checks both directions: each of the six colours turns up, and no other colour does.
        for (int i = 0; i < 200; ++i)
            seen.insert(projectPillTint(QStringLiteral("Project %1").arg(i)));
        // The extra parentheses keep the preprocessor from taking the commas inside the braces as
        // separators between macro arguments.
        QCOMPARE(seen, (QSet<NamedColor>{NamedColor::indigo, NamedColor::blue, NamedColor::orange,
                                         NamedColor::purple, NamedColor::teal, NamedColor::green}));
    }

    void sparklineGeometry_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QPointF>>("expected");
        // The ends lie the dot radius (3.5) inside the edges, so their dots are drawn whole.
        QTest::newRow("no values: flat 6 above the bottom")
            << QList<double>() << QSizeF(100, 40) << QList<QPointF>{{3.5, 34}, {96.5, 34}};
        // A single value gives one point at the left end, not a line. As it is its own maximum it
        // would rise above the top margin in a height of 40, so it is held at y = 4.
        QTest::newRow("one value: one point")
            << QList<double>{5} << QSizeF(100, 40) << QList<QPointF>{{3.5, 4}};
        // The divisor is at least 1, so small values stay small instead of filling the height. The
        // expected y is height - 6 - 0.82 * height * share: 100 - 6 - 82 * 0.2 = 77.6, and 94 - 82
        // * 0.5 = 53.
        QTest::newRow("small values scale against 1")
            << QList<double>{0.2, 0.5} << QSizeF(100, 100) << QList<QPointF>{{3.5, 77.6}, {96.5, 53}};
        // With a height of 20 the base is 14 and the full rise 16.4. The value 61 would land at 14
        // - 10.004 = 3.996 and is held at 4, while 60 gives 14 - 9.84 = 4.16 and is left alone, so
        // the two rest on either side of the limit.
        QTest::newRow("the top clamps at 4") << QList<double>{100, 61, 60} << QSizeF(100, 20)
                                             << QList<QPointF>{{3.5, 4}, {50, 4}, {96.5, 4.16}};
        QTest::newRow("non-finite as zero")
            << QList<double>{notANumber, 1} << QSizeF(10, 100) << QList<QPointF>{{3.5, 94}, {6.5, 12}};
        // A width of 4 has no room for 3.5 on both sides; the ends would cross over, so both fall
        // back to half the width.
        QTest::newRow("narrower than two dots: both ends in the middle")
            << QList<double>{0, 0} << QSizeF(4, 40) << QList<QPointF>{{2, 34}, {2, 34}};
    }
    void sparklineGeometry()
    {
        QFETCH(QList<double>, values);
        QFETCH(QSizeF, size);
        QFETCH(QList<QPointF>, expected);
        const QList<QPointF> actual = sparklinePoints(values, size);
        // A wrong size ends the test here, which keeps the loop below from reading past the end of
        // the expected list.
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            compareNear(actual.at(i), expected.at(i));
    }

    void barGeometry_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<QList<QRectF>>("expected");
        // Ten bars with gaps of 8 leave (102 - 72) / 10 = 3 for each, less than the minimum width
        // of 5. The row of bars stays aligned to the right, so the excess of 20 goes past the left
        // edge: the first starts at -20 and the last ends at -20 + 117 + 5 = 102.
        QList<QRectF> tenMinimal;
        for (int i = 0; i < 10; ++i)
            tenMinimal.append(QRectF(-20 + i * 13, 66, 5, 12));
        QTest::newRow("no values: ten minimal bars past the left edge")
            << QList<double>() << QSizeF(102, 78) << tenMinimal;
        QTest::newRow("scaled against the largest")
            << QList<double>{10, 5} << QSizeF(100, 60) << QList<QRectF>{{0, 0, 46, 60}, {54, 30, 46, 30}};
        // The bars are (100 - 2 * 8) / 3 = 28 wide. The value 1 would be 0.6 high and -4 would be
        // below zero; both get the minimum height of 12, drawn up from the bottom at y = 48.
        QTest::newRow("minimum height and negative values")
            << QList<double>{100, 1, -4} << QSizeF(100, 60)
            << QList<QRectF>{{0, 0, 28, 60}, {36, 48, 28, 12}, {72, 48, 28, 12}};
    }
    void barGeometry()
    {
        QFETCH(QList<double>, values);
        QFETCH(QSizeF, size);
        QFETCH(QList<QRectF>, expected);
        QCOMPARE(miniBarRects(values, size), expected);
    }

    void ringGeometry_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QRectF>("square");
        QTest::addColumn<double>("lineWidth");
        QTest::addColumn<QRectF>("disc");
        QTest::addColumn<double>("fraction");
        // The square takes the shorter side and is centred, so 80 by 60 starts at x = 10. The disc
        // lies inside it by the line width plus 3: 10 + 9 + 3 = 22, and 60 - 2 * 12 = 36 for its
        // side.
        QTest::newRow("wide area, minimum line")
            << QSizeF(80, 60) << 0.5 << QRectF(10, 0, 60, 60) << 9.0 << QRectF(22, 12, 36, 36) << 0.5;
        // Here the line grows with the ring: 28 is 14 percent of 200. The same share of 60 would
        // be 8.4, which is why the smaller rings show the minimum of 9.
        QTest::newRow("large ring") << QSizeF(200, 200) << 1.0 << QRectF(0, 0, 200, 200) << 28.0
                                    << QRectF(31, 31, 138, 138) << 1.0;
        // Progress is limited to the range 0 to 1, and NaN counts as 0. Only the fraction changes;
        // the square, line and disc depend on the size alone.
        QTest::newRow("below zero shows the track only")
            << QSizeF(60, 60) << -0.2 << QRectF(0, 0, 60, 60) << 9.0 << QRectF(12, 12, 36, 36) << 0.0;
        QTest::newRow("over one is full")
            << QSizeF(60, 60) << 1.5 << QRectF(0, 0, 60, 60) << 9.0 << QRectF(12, 12, 36, 36) << 1.0;
        QTest::newRow("not a number")
            << QSizeF(60, 60) << notANumber << QRectF(0, 0, 60, 60) << 9.0 << QRectF(12, 12, 36, 36) << 0.0;
    }
    void ringGeometry()
    {
        QFETCH(QSizeF, size);
        QFETCH(double, progress);
        QFETCH(QRectF, square);
        QFETCH(double, lineWidth);
        QFETCH(QRectF, disc);
        QFETCH(double, fraction);
        const ProgressRingGeometry ring = progressRingGeometry(size, progress);
        QCOMPARE(ring.square, square);
        QCOMPARE(ring.lineWidth, lineWidth);
        QCOMPARE(ring.disc, disc);
        QCOMPARE(ring.fraction, fraction);
    }

    void usageChartGeometry_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<QPointF>>("expected");
        QTest::addColumn<QList<double>>("gridValues");
        // Drawing area 150 × 92: plot (42, 12, 100, 50). Runs: the scale is rounded up to thirds
        // of whole runs.
        QTest::newRow("no values: a flat line on the bottom")
            << QList<double>() << QList<QPointF>{{42, 62}, {142, 62}} << QList<double>{3, 2, 1, 0};
        // A third of 5 is rounded up to 2, so the scale ends at 6 and the value 5 stays below the
        // top line. The divisor 6.0 matters: with integers, 250 / 6 would be cut to 41.
        QTest::newRow("the largest lies on its value")
            << QList<double>{0, 5} << QList<QPointF>{{42, 62}, {142, 62 - 50 * 5 / 6.0}}
            << QList<double>{6, 4, 2, 0};
        QTest::newRow("a scale that needs no rounding")
            << QList<double>{0, 6} << QList<QPointF>{{42, 62}, {142, 12}} << QList<double>{6, 4, 2, 0};
        // The scale never ends below 3 for runs, as its step is at least one whole run. A single
        // value gives one point at the left edge.
        QTest::newRow("small values")
            << QList<double>{0.5} << QList<QPointF>{{42, 62 - 50 * 0.5 / 3}} << QList<double>{3, 2, 1, 0};
        QTest::newRow("non-finite as zero")
            << QList<double>{infinity, 2, notANumber}
            << QList<QPointF>{{42, 62}, {92, 62 - 50 * 2 / 3.0}, {142, 62}} << QList<double>{3, 2, 1, 0};
    }
    void usageChartGeometry()
    {
        QFETCH(QList<double>, values);
        QFETCH(QList<QPointF>, expected);
        QFETCH(QList<double>, gridValues);
        // All rows share this area. The margins are 42 on the left, 12 above, 8 on the right and
        // 30 below, so the plot's bottom, where zero is drawn, is at y = 62.
        const QRectF plot = usageChartPlotRect(QSizeF(150, 92));
        QCOMPARE(plot, QRectF(42, 12, 100, 50));
        const QList<QPointF> actual = usageChartPoints(values, plot, UsageMetricMode::runs);
        QCOMPARE(actual.size(), expected.size());
        for (qsizetype i = 0; i < actual.size(); ++i)
            compareNear(actual.at(i), expected.at(i));
        const QList<UsageChartGridLine> grid = usageChartGridLines(values, plot, UsageMetricMode::runs);
        QCOMPARE(grid.size(), 4);
        for (int i = 0; i < 4; ++i) {
            // The four lines split the height into equal thirds, from the top at 12 to the bottom
            // at 62.
            QCOMPARE(grid.at(i).y, 12 + i * 50.0 / 3);
            // An absolute tolerance is needed because the lowest line is 0, where a relative
            // comparison would reject even the smallest rounding error.
            QVERIFY(qAbs(grid.at(i).value - gridValues.at(i)) < 1e-12);
        }
        // An area smaller than the margins would give a negative size; the plot keeps its origin
        // and is at least 1 by 1.
        QCOMPARE(usageChartPlotRect(QSizeF(20, 10)), QRectF(42, 12, 1, 1));
    }

    // Per metric and largest value: the four labels, top to bottom, are distinct, descend, and
    // each says exactly the value of its line (a label read back equals the line's value).
    void scaleLabelsAreDistinctAndExact_data()
    {
        QTest::addColumn<UsageMetricMode>("mode");
        QTest::addColumn<double>("largest");
        QTest::addColumn<QStringList>("labels");
        using M = UsageMetricMode;
        QTest::newRow("tokens 0") << M::tokens << 0.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("tokens 1") << M::tokens << 1.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("tokens 2") << M::tokens << 2.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("tokens 7") << M::tokens << 7.0 << QStringList{"9", "6", "3", "0"};
        // For runs the same maximum gives steps of 400, but tokens need whole thousands: 1200
        // would be shown as "1K" and no longer match its line. The step therefore goes up to 1000.
        QTest::newRow("tokens 1,000") << M::tokens << 1000.0 << QStringList{"3K", "2K", "1K", "0"};
        // A third of 1,000,001 is rounded up to 400,000. All three multiples can be shown exactly,
        // since millions have one decimal.
        QTest::newRow("tokens 1,000,001")
            << M::tokens << 1000001.0 << QStringList{"1.2M", "800K", "400K", "0"};
        QTest::newRow("runs 0") << M::runs << 0.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("runs 1") << M::runs << 1.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("runs 2") << M::runs << 2.0 << QStringList{"3", "2", "1", "0"};
        QTest::newRow("runs 5") << M::runs << 5.0 << QStringList{"6", "4", "2", "0"};
        QTest::newRow("runs 7") << M::runs << 7.0 << QStringList{"9", "6", "3", "0"};
        QTest::newRow("runs 1,000") << M::runs << 1000.0 << QStringList{"1,200", "800", "400", "0"};
        QTest::newRow("runs 1,000,001")
            << M::runs << 1000001.0 << QStringList{"1,200,000", "800,000", "400,000", "0"};
        // Runtime in milliseconds.
        QTest::newRow("runtime 0") << M::runtime << 0.0 << QStringList{"3s", "2s", "1s", "0s"};
        // The step is at least one second, because the runtime text cuts anything smaller and all
        // four labels would read "0s".
        QTest::newRow("runtime 1 ms") << M::runtime << 1.0 << QStringList{"3s", "2s", "1s", "0s"};
        QTest::newRow("runtime 2 ms") << M::runtime << 2.0 << QStringList{"3s", "2s", "1s", "0s"};
        QTest::newRow("runtime 7 ms") << M::runtime << 7.0 << QStringList{"3s", "2s", "1s", "0s"};
        QTest::newRow("runtime 1 s") << M::runtime << 1000.0 << QStringList{"3s", "2s", "1s", "0s"};
        QTest::newRow("runtime 7 s") << M::runtime << 7000.0 << QStringList{"9s", "6s", "3s", "0s"};
        // A third is about 333 seconds, or 5.6 minutes. The step is rounded up to 6 whole minutes,
        // as from a minute on the text shows no seconds.
        QTest::newRow("runtime 1,000,001 ms")
            << M::runtime << 1000001.0 << QStringList{"18m", "12m", "6m", "0s"};
        QTest::newRow("runtime 3 h") << M::runtime << 3.0 * 3600000 << QStringList{"3h", "2h", "1h", "0s"};
    }
    void scaleLabelsAreDistinctAndExact()
    {
        QFETCH(UsageMetricMode, mode);
        QFETCH(double, largest);
        QFETCH(QStringList, labels);
        // The largest value is at index 1 on purpose: the check at the end of the test reads the
        // chart point at that index.
        const QList<double> values{largest / 2, largest, 0};
        const QList<UsageChartGridLine> grid = usageChartGridLines(values, QRectF(42, 12, 100, 90), mode);
        QStringList shown;
        for (const UsageChartGridLine &line : grid) {
            shown.append(formatUsageMetricValue(mode, line.value));
            // Exact: the value is whole in the unit its label shows.
            QCOMPARE(line.value, std::round(line.value));
        }
        QCOMPARE(shown, labels);
        QCOMPARE(QSet<QString>(shown.cbegin(), shown.cend()).size(), 4);
        // The top line must not be below the largest value, or the curve would leave the plot.
        QVERIFY(grid.first().value >= largest);
        for (int i = 1; i < 4; ++i)
            QVERIFY(grid.at(i).value < grid.at(i - 1).value);
        // The line reaches its largest value at that value's height on the scale.
        const QList<QPointF> points = usageChartPoints(values, QRectF(42, 12, 100, 90), mode);
        // The plot's bottom is 12 + 90 = 102. For 7 tokens the scale ends at 9, so the point lies
        // at 102 - 90 * 7 / 9 = 32. This ties usageChartPoints() to the same scale as
        // usageChartGridLines().
        QVERIFY(qAbs(points.at(1).y() - (102 - 90 * largest / grid.first().value)) < 1e-9);
    }

    void dateLabelsAndSummary_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<UsageChartDateLabel>>("labels");
        QTest::newRow("none") << 0 << QList<UsageChartDateLabel>();
        QTest::newRow("one at the left edge") << 1 << QList<UsageChartDateLabel>{{0, "Apr 1"}};
        QTest::newRow("two") << 2 << QList<UsageChartDateLabel>{{0, "Apr 1"}, {1, "Apr 2"}};
        // A label's position is a fraction of the width. Fourteen points have 13 gaps between
        // them, so the eighth, index 7, is at 7/13 and not exactly in the middle. With two points
        // there is no separate middle label.
        QTest::newRow("fourteen: first, eighth, last")
            << 14 << QList<UsageChartDateLabel>{{0, "Apr 1"}, {7.0 / 13, "Apr 8"}, {1, "Apr 14"}};
    }
    void dateLabelsAndSummary()
    {
        QFETCH(int, count);
        QFETCH(QList<UsageChartDateLabel>, labels);
        QCOMPARE(usageChartDateLabels(points(count)), labels);
    }

    void chartSummaries()
    {
        // An empty list gets its own text here, whereas peakLatestSummary() answers "Peak 0,
        // latest 0" for no values.
        QCOMPARE(usageChartSummary({}, UsageMetricMode::tokens), QStringLiteral("No data"));
        QList<DashboardUsagePoint> days = points(3, 0, 0, 90000);
        // The latest value is the one at the end of the list, not the newest that is above zero;
        // the last check, where only the middle day has tokens, therefore expects a latest value
        // of 0.
        days[2].durationMs = 6000;
        QCOMPARE(usageChartSummary(days, UsageMetricMode::runtime), QStringLiteral("Peak 1m, latest 6s"));
        days[1].tokens = 2345678;
        QCOMPARE(usageChartSummary(days, UsageMetricMode::tokens), QStringLiteral("Peak 2.3M, latest 0"));
    }

    void localeTexts()
    {
        // Set after init() has run, so it holds for this test only. Separators and dates follow
        // the locale, while the unit K and the words of the summary stay as they are.
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        QCOMPARE(LocaleFormatting::monthDay(QDate(2026, 4, 14)), QStringLiteral("14. Apr."));
        QCOMPARE(formatCompactCount(1204), QStringLiteral("1K"));
        QCOMPARE(formatCompactCount(999), QStringLiteral("999"));
        QCOMPARE(formatUsageDailyAverage(points(2, 0, 5), UsageMetricMode::runs), QStringLiteral("2,5"));
        QCOMPARE(peakLatestSummary({1204}), QStringLiteral("Peak 1.204, latest 1.204"));
    }

    void relativeTimes_data()
    {
        // Negative numbers mean a time in the future, since the test subtracts them from its fixed
        // now.
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("seconds") << qint64(12) << "12 sec. ago";
        QTest::newRow("minutes") << qint64(5 * 60 + 20) << "5 min. ago";
        QTest::newRow("hours") << qint64(2 * 3600 + 59) << "2 hr. ago";
        QTest::newRow("days") << qint64(3 * 86400) << "3 days ago";
        // Units are cut to whole ones, not rounded: 10 days is one week, and 800 days is two
        // years.
        QTest::newRow("weeks") << qint64(10 * 86400) << "1 wk. ago";
        QTest::newRow("months") << qint64(70 * 86400) << "2 mo. ago";
        QTest::newRow("years") << qint64(800 * 86400) << "2 yr. ago";
        QTest::newRow("ahead") << qint64(-3 * 3600) << "in 3 hr.";
        QTest::newRow("this instant") << qint64(0) << "now";
        QTest::newRow("a second ago") << qint64(1) << "now";
        // Less than five seconds away reads "now", also for a clock slightly ahead; 4 and 5
        // seconds mark the two sides of that limit.
        QTest::newRow("four seconds ago") << qint64(4) << "now";
        QTest::newRow("a clock a second ahead") << qint64(-1) << "now";
        QTest::newRow("five seconds ago") << qint64(5) << "5 sec. ago";
    }
    void pastNeverReadsAsFuture()
    {
        const QDateTime now(QDate(2026, 4, 14), QTime(12, 0), Qt::LocalTime);
        // The numbers lie on and next to the changes of unit, such as 59, 60 and 61 seconds or one
        // second less than a week, where a wrong sign or an empty text is most likely to show.
        for (qint64 seconds : {0, 1, 2, 30, 59, 60, 61, 3599, 3600, 86399, 86400, 604799, 604800, 2678400,
                               31536000, 63072000}) {
            const QString text = relativeRunTime(now.addSecs(-seconds), now);
            QVERIFY2(!text.isEmpty() && !text.startsWith(QLatin1String("in ")), qPrintable(text));
        }
    }
    void relativeTimes()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, text);
        // The reference time is passed in, so the result does not depend on when the test runs.
        const QDateTime now(QDate(2026, 4, 14), QTime(12, 0), Qt::LocalTime);
        QCOMPARE(relativeRunTime(now.addSecs(-secondsAgo), now), text);
    }
};

// Values such as QSizeF and QPointF need no window system, so a core application is enough. The
// moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_DashboardFormatting)
#include "tst_DashboardFormatting.moc"
