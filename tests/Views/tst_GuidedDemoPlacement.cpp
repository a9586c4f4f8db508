/*
 * Pins the placement geometry of a guided demo's card, its ring, its connector line and its
 * completion animation to literal numbers. Most expected values come from a nominal card of 320 by
 * 150, a gap of 14 to the target and a margin of 18 to the window edge, so changing one of these
 * shifts many rows at once. The checks follow the placement path: candidates around a target,
 * fixed spots when there is no target, the clamped fallback when no candidate fits, then moving a
 * card of real size off other controls. The tests share only a constant window size, so their
 * order does not matter.
 */
#include "Views/GuidedDemo/GuidedDemoPlacement.h"

#include <QTest>

#include <QtMath>

using namespace GuidedDemoPlacement;

namespace {
// With the nominal card and margin, a centre fits here when x lies in 178 to 1022 and y in 93 to
// 707. The rectangles in the data rows are chosen against these bounds, so resizing the window
// changes which candidate wins.
const QSizeF window(1200, 800);
}

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without the suffix, which then runs once per row, so the two must be
// renamed together.
class tst_GuidedDemoPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theRightHandCandidateSitsBesideTheTarget()
    {
        const QRectF target(100, 100, 200, 30);
        // The target ends at x 300; adding the gap of 14 and half the card width, 160, gives 474.
        // The y is the target's own middle, 100 + 15.
        const QPointF center = cardCenter(window, target, GuidedDemoTarget::aiProfilesNav);
        QCOMPARE(center, QPointF(474, 115));
        // The card's left edge 14 px right of the target, both on one centre line.
        QCOMPARE(cardRect(center).left(), target.right() + 14);
        QCOMPARE(cardRect(center).center().y(), target.center().y());
        // The connector runs horizontally from the target's right edge to the card's left edge.
        QCOMPARE(connector(target, center), QLineF(QPointF(300, 115), QPointF(314, 115)));
    }

    // Each rectangle rules out the candidates that come before the expected one. In "default:
    // left", right needs x 1304, below y 869 and above y -49, all out of range, which leaves left
    // at 880 - 174 = 706.
    void eachTargetGroupTriesItsOwnOrder_data()
    {
        QTest::addColumn<GuidedDemoTarget>("target");
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<QPointF>("expected");
        using T = GuidedDemoTarget;
        // Right, below, above, left.
        QTest::newRow("default: right")
            << T::newProjectButton << QRectF(100, 300, 100, 30) << QPointF(374, 315);
        // Right of this target the centre would be 1050 + 174 = 1224, past 1022. Below gives y =
        // 130 + 14 + 75 = 219, centred on the target at x 925.
        QTest::newRow("default: below")
            << T::newProjectButton << QRectF(800, 100, 250, 30) << QPointF(925, 219);
        QTest::newRow("default: above")
            << T::newPromptButton << QRectF(800, 700, 250, 30) << QPointF(925, 611);
        QTest::newRow("default: left")
            << T::runningRunIndicator << QRectF(880, 40, 250, 740) << QPointF(706, 410);
        // Left, below, above, right: beside the profile editor's fields, over the list.
        QTest::newRow("profile: left")
            << T::aiProfileNameField << QRectF(500, 100, 400, 30) << QPointF(326, 115);
        // The right-hand spot (674, 115) would fit as well, so this row fails if right is tried
        // before below. Left is out because 100 - 174 is negative.
        QTest::newRow("profile: below before right")
            << T::aiProfileProviderField << QRectF(100, 100, 400, 30) << QPointF(300, 219);
        QTest::newRow("profile: above")
            << T::aiProfileModelField << QRectF(100, 700, 400, 30) << QPointF(300, 611);
        QTest::newRow("profile: right")
            << T::aiProfileModelField << QRectF(20, 20, 400, 760) << QPointF(594, 400);
        // Right, left, below, above.
        QTest::newRow("prompt: left before below")
            << T::promptNameField << QRectF(600, 100, 500, 30) << QPointF(426, 115);
        // Same rectangle as the row before, where both left (426, 115) and below (850, 219) fit.
        // Only the target differs, so the pair shows that the target picks the order.
        QTest::newRow("same place, default group: below")
            << T::newPromptButton << QRectF(600, 100, 500, 30) << QPointF(850, 219);
        QTest::newRow("summary: right")
            << T::runSummarySection << QRectF(100, 300, 400, 200) << QPointF(674, 400);
        QTest::newRow("summary: below")
            << T::runSummarySection << QRectF(100, 100, 1000, 100) << QPointF(600, 289);
    }

    void eachTargetGroupTriesItsOwnOrder()
    {
        QFETCH(GuidedDemoTarget, target);
        QFETCH(QRectF, rect);
        QFETCH(QPointF, expected);
        const QPointF center = cardCenter(window, rect, target);
        QCOMPARE(center, expected);
        // Guards the table itself too: an expected centre outside the allowed range would fail
        // here.
        QVERIFY(fits(center, window));
    }

    void theRunButtonsCardSitsBottomRightWhereverTheButtonIs_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::newRow("top left") << QRectF(10, 10, 60, 24);
        QTest::newRow("middle") << QRectF(600, 400, 60, 24);
        QTest::newRow("bottom right") << QRectF(1100, 760, 60, 24);
    }

    void theRunButtonsCardSitsBottomRightWhereverTheButtonIs()
    {
        QFETCH(QRectF, rect);
        // The centre is 24 px plus half a card in from the right and bottom edges: 1200 - 184 =
        // 1016 and 800 - 99 = 701. The three rows move the button and expect no change.
        QCOMPARE(cardCenter(window, rect, GuidedDemoTarget::runPromptButton), QPointF(1016, 701));
    }

    void withoutATargetTheCardSitsTopRight()
    {
        // Without a rectangle the target must have no influence, so the whole enumeration is tried
        // as well as no target at all.
        for (const auto target : allCases<GuidedDemoTarget>())
            QCOMPARE(cardCenter(window, std::nullopt, target), QPointF(1016, 99));
        QCOMPARE(cardCenter(window, std::nullopt, std::nullopt), QPointF(1016, 99));
        // Not clamped: a narrow area keeps the corner rule.
        QCOMPARE(cardCenter(QSizeF(300, 100), std::nullopt, GuidedDemoTarget::aiProfilesNav),
                 QPointF(116, 99));
    }

    void fallbackPositionsByTarget_data()
    {
        QTest::addColumn<GuidedDemoTarget>("target");
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("expected");
        using T = GuidedDemoTarget;
        // The y values of this row and the next, 560 and 280, are 0.7 of the two heights. In the
        // narrow row x stops at 600 - 178 = 422, the largest centre that keeps the margin.
        QTest::newRow("sidebar row") << T::aiProfilesNav << window << QPointF(620, 560);
        QTest::newRow("sidebar row, narrow") << T::aiProfilesNav << QSizeF(600, 400) << QPointF(422, 280);
        QTest::newRow("new profile") << T::newAIProfileButton << window << QPointF(780, 180);
        QTest::newRow("sheet name") << T::projectNameField << QSizeF(1200, 1000) << QPointF(780, 220);
        QTest::newRow("sheet create") << T::projectCreateButton << window << QPointF(780, 180);
        QTest::newRow("profile field") << T::aiProfileNameField << window << QPointF(672, 180);
        // The result keeps the left margin even though the card then overruns the right one: 178
        // is more than 300 - 178 = 122. The upper bound wins only after clamp, which
        // fallbackCardCenter alone does not show.
        QTest::newRow("profile field, narrow")
            << T::aiProfileModelField << QSizeF(300, 400) << QPointF(178, 180);
        QTest::newRow("new project") << T::newProjectButton << window << QPointF(620, 256);
        QTest::newRow("new prompt") << T::newPromptButton << window << QPointF(820, 180);
        QTest::newRow("new prompt, narrow") << T::newPromptButton << QSizeF(700, 400) << QPointF(522, 180);
        QTest::newRow("run row") << T::runningRunIndicator << window << QPointF(760, 180);
        // 864 and 208 are 0.72 and 0.26 of the window. The narrow row below would give 144 and 104
        // by those shares, but 178 and 180 are expected, so both axes have a lower limit.
        QTest::newRow("summary") << T::runSummarySection << window << QPointF(864, 208);
        QTest::newRow("summary, narrow") << T::runSummarySection << QSizeF(200, 400) << QPointF(178, 180);
        QTest::newRow("prompt name") << T::promptNameField << window << QPointF(1016, 99);
        QTest::newRow("prompt body") << T::promptBodyField << window << QPointF(1016, 99);
    }

    void fallbackPositionsByTarget()
    {
        QFETCH(GuidedDemoTarget, target);
        QFETCH(QSizeF, area);
        QFETCH(QPointF, expected);
        QCOMPARE(fallbackCardCenter(area, target), expected);
    }

    void areasTooSmallForAnyCandidateClampWithTheUpperBoundWinning_data()
    {
        QTest::addColumn<QSizeF>("area");
        QTest::addColumn<QPointF>("expected");
        // Both axes too small: lo (178, 93) exceeds hi on each, and hi is taken.
        QTest::newRow("both axes") << QSizeF(300, 150) << QPointF(122, 57);
        // Only the height: x stays the fallback's, y takes hi.
        QTest::newRow("height 150") << QSizeF(1200, 150) << QPointF(620, 57);
        // 355 wide: one short of the least width that fits a card.
        QTest::newRow("width 355") << QSizeF(355, 800) << QPointF(177, 560);
    }

    void areasTooSmallForAnyCandidateClampWithTheUpperBoundWinning()
    {
        QFETCH(QSizeF, area);
        QFETCH(QPointF, expected);
        // Small and near the left edge, so that no side has room in any of the three areas. At
        // height 150, for example, the right-hand spot has y 60, below the minimum of 93.
        const QRectF target(10, 50, 20, 20);
        QCOMPARE(cardCenter(area, target, GuidedDemoTarget::aiProfilesNav), expected);
        // Repeats the expectation through the two separate functions, tying cardCenter's last
        // resort to the clamped fallback position.
        QCOMPARE(clamp(fallbackCardCenter(area, GuidedDemoTarget::aiProfilesNav), area), expected);
    }

    void theLeastAreaThatFitsACard()
    {
        // 356 by 186 is the card plus a margin of 18 on both sides, and (178, 93) is then the one
        // centre that fits, so the bounds are inclusive. The next three checks each miss by a
        // single pixel.
        QVERIFY(fits(QPointF(178, 93), QSizeF(356, 186)));
        QVERIFY(!fits(QPointF(178, 93), QSizeF(355, 186)));
        QVERIFY(!fits(QPointF(178, 93), QSizeF(356, 185)));
        QVERIFY(!fits(QPointF(177, 93), QSizeF(400, 400)));
    }

    void ringAndConnectorGeometry()
    {
        // The ring stands 4 px outside the target on each side, which adds 8 to the width and the
        // height.
        QCOMPARE(ringRect(QRectF(10, 20, 100, 30)), QRectF(6, 16, 108, 38));
        // Card to the left and above: from the target's top-left corner to the card's nearest
        // point to the target's centre.
        const QRectF target(600, 400, 100, 40);
        const QPointF cardLeftAbove(300, 200);
        // A card centred at (300, 200) spans x 140 to 460 and y 125 to 275, so its bottom-right
        // corner is the point nearest to the target's centre (650, 420).
        QCOMPARE(connector(target, cardLeftAbove), QLineF(QPointF(600, 400), QPointF(460, 275)));
        // Card below: vertical, from the target's bottom to the card's top.
        QCOMPARE(connector(target, QPointF(650, 529)), QLineF(QPointF(650, 440), QPointF(650, 454)));
    }

    void theCelebrationAsItsProgressRuns()
    {
        // The arguments are the dot's index and the progress. Offset grows from the centre with
        // progress while opacity falls from 1 to 0; diameter, colour and travel distance depend on
        // the index.
        const CompletionDot first = completionDot(0, 0);
        QCOMPARE(first.offset, QPointF(0, 0));
        QCOMPARE(first.opacity, 1.0);
        QCOMPARE(first.diameter, 6.0);
        QCOMPARE(first.color, DotColor::green);

        const CompletionDot settled = completionDot(0, 1);
        QCOMPARE(settled.offset, QPointF(96, 0));
        QCOMPARE(settled.opacity, 0.0);

        const CompletionDot seventh = completionDot(7, 1);
        // Eighteen dots share the full circle, so index 7 points at 140 degrees. Its travel is
        // 132, against 96 for index 0.
        const qreal angle = 7.0 / 18 * 2 * M_PI;
        QCOMPARE(seventh.diameter, 12.0);
        QCOMPARE(seventh.color, DotColor::mint);
        QVERIFY(qFuzzyCompare(seventh.offset.x(), 132 * std::cos(angle)));
        QVERIFY(qFuzzyCompare(seventh.offset.y(), 132 * std::sin(angle)));
        QCOMPARE(completionDot(9, 0.5).diameter, 8.0);
        QCOMPARE(completionDot(9, 0.5).color, DotColor::pink);
        QCOMPARE(completionDot(9, 0.5).opacity, 0.5);
        // The spring overshoots: the dots go a little further and stay invisible.
        QCOMPARE(completionDot(0, 1.1).opacity, 0.0);

        struct Row {
            qreal progress;
            bool reduce;
            qreal circle, check, opacity;
        };
        // At progress 0.5 the values are midpoints, such as 0.82 to 1.18 giving 1.0 and 0.55 to 1
        // giving 0.775. With reduce set, both ends of the progress give the same badge, so nothing
        // animates.
        const Row rows[] = {
            {0, false, 0.82, 0.55, 0}, {1, false, 1.18, 1, 1}, {0.5, false, 1.0, 0.775, 0.5},
            {0, true, 0.82, 1, 1},     {1, true, 0.82, 1, 1},
        };
        for (const Row &row : rows) {
            const CompletionBadge badge = completionBadge(row.progress, row.reduce);
            QVERIFY(qFuzzyCompare(badge.circleScale, row.circle));
            QVERIFY(qFuzzyCompare(badge.checkmarkScale, row.check));
            // qFuzzyCompare is relative and cannot match a tiny difference against zero, so both
            // sides are shifted by 1 because the opacity may be 0.
            QVERIFY(qFuzzyCompare(1 + badge.opacity, 1 + row.opacity));
        }
    }

    // The placed card (taller than the nominal one) covers neither the ring nor the next step's
    // control, and of the clear spots takes one that hides none of the other controls; the
    // preferred spot stays when it is clear.
    void aPlacedCardKeepsClearOfTheRingAndTheNextControl_data()
    {
        QTest::addColumn<QRectF>("ring");
        QTest::addColumn<QList<QRectF>>("must");
        QTest::addColumn<QList<QRectF>>("should");
        QTest::addColumn<bool>("staysPreferred");
        // The preferred centre for this field is (446, 218), so the card starts at (286, 143) and,
        // at 320 by 230, reaches x 606 and y 373. It ends 14 px before the form's column at 620,
        // and the rows that expect a move put a control inside that area.
        const QRectF nameField(620, 200, 400, 36);
        const QRectF providerRow(620, 270, 400, 30);
        QTest::newRow("preferred spot clear") << nameField << QList<QRectF>{} << QList<QRectF>{} << true;
        // Left of the name field, where a tall card reaches no row of the form.
        QTest::newRow("next control below the target")
            << nameField << QList<QRectF>{providerRow} << QList<QRectF>{} << true;
        // The preferred spot lies over the next control: the card moves.
        QTest::newRow("next control under the preferred spot")
            << nameField << QList<QRectF>{QRectF(250, 250, 300, 40)} << QList<QRectF>{} << false;
        QTest::newRow("other controls around")
            << nameField << QList<QRectF>{providerRow} << QList<QRectF>{QRectF(250, 150, 300, 40)} << false;
    }

    void aPlacedCardKeepsClearOfTheRingAndTheNextControl()
    {
        QFETCH(QRectF, ring);
        QFETCH(QList<QRectF>, must);
        QFETCH(QList<QRectF>, should);
        QFETCH(bool, staysPreferred);
        const QSizeF size(320, 230);
        const auto target = GuidedDemoTarget::aiProfileNameField;
        const QPointF preferred = cardCenter(window, ring, target);
        const QRectF placed = placeCard(window, size, preferred, ring, target, must, should);
        QCOMPARE(placed.size(), size);
        // The preferred centre refers to the nominal card, so half of the nominal size is
        // subtracted, not half of the real one. A taller card keeps its top-left corner and grows
        // downwards.
        QCOMPARE(placed.topLeft() == preferred - QPointF(cardWidth / 2, cardHeight / 2), staysPreferred);
        QVERIFY(!placed.intersects(ring));
        for (const QRectF &control : std::as_const(must))
            QVERIFY(!placed.intersects(control));
        // Holds for these rows because a spot clear of the optional controls exists as well.
        for (const QRectF &control : std::as_const(should))
            QVERIFY(!placed.intersects(control));
        // The margin must hold for the real card size, not just the nominal one: the card has to
        // lie within x 18 to 1182 and y 18 to 782.
        QVERIFY(QRectF(QPointF(margin, margin), window - QSizeF(2 * margin, 2 * margin)).contains(placed));
    }

    // No target (the step's screen was left): the top-right corner unless a control is there.
    void aCardWithoutTargetLeavesTheScreensControlsUncovered()
    {
        const QSizeF size(320, 200);
        const QPointF corner = cardCenter(window, std::nullopt, std::nullopt);
        // Lies inside the corner card, which covers x 856 to 1176 and y 24 to 224. It is passed in
        // the last list, so even a control of the optional kind makes the card leave its preferred
        // corner.
        const QRectF runButton(1080, 30, 90, 30);
        const QRectF free = placeCard(window, size, corner, std::nullopt, std::nullopt, {}, {});
        QCOMPARE(free.topLeft(), corner - QPointF(cardWidth / 2, cardHeight / 2));
        const QRectF moved = placeCard(window, size, corner, std::nullopt, std::nullopt, {}, {runButton});
        QVERIFY(!moved.intersects(runButton));
    }
};

// Starts the tests on a QCoreApplication without a GUI, which is enough because points, sizes,
// rectangles and lines belong to Qt Core. The moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_GuidedDemoPlacement)
#include "tst_GuidedDemoPlacement.moc"
