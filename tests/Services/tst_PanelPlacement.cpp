#include "Services/Shell/PanelPlacement.h"

#include <QTest>

// The floating panels' frames on screens of several sizes and positions, in Qt's coordinates
// (y grows downwards). Rows that come from the macOS examples give the upward frame beside them.
class tst_PanelPlacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandBar_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QSize>("panel");
        QTest::addColumn<QPoint>("origin");
        // 1920x1080 with a 25-high dock at the bottom: upward visible frame (0, 25, 1920, 1055),
        // upward origin (480, 298), so the panel's top is 1080 - 898 = 182 from the top.
        QTest::newRow("dock at the bottom") << QRect(0, 0, 1920, 1055) << QSize(960, 600) << QPoint(480, 182);
        QTest::newRow("top bar") << QRect(0, 27, 1920, 1053) << QSize(960, 600) << QPoint(480, 208);
        QTest::newRow("second screen on the right")
            << QRect(1920, 0, 2560, 1400) << QSize(960, 600) << QPoint(2720, 320);
        QTest::newRow("screen left of the primary")
            << QRect(-1280, 0, 1280, 984) << QSize(960, 600) << QPoint(-1120, 154);
        QTest::newRow("screen above the primary")
            << QRect(0, -1080, 1920, 1080) << QSize(960, 600) << QPoint(480, -888);
        QTest::newRow("odd free width rounds half up")
            << QRect(0, 0, 1365, 768) << QSize(960, 600) << QPoint(203, 67);
        // Taller than the area: it overhangs, 40 % of the excess above and 60 % below.
        QTest::newRow("panel taller than the area")
            << QRect(0, 30, 1024, 500) << QSize(960, 600) << QPoint(32, -10);
        QTest::newRow("panel wider than the area")
            << QRect(0, 0, 800, 1000) << QSize(960, 600) << QPoint(-80, 160);
    }
    void commandBar()
    {
        QFETCH(QRect, available);
        QFETCH(QSize, panel);
        QFETCH(QPoint, origin);
        const QPoint placed = PanelPlacement::commandBarOrigin(available, panel);
        QCOMPARE(placed, origin);

        // Centred, with two parts of the free height above for every three below (to a pixel).
        const int left = placed.x() - available.x();
        const int right = available.x() + available.width() - (placed.x() + panel.width());
        QVERIFY(qAbs(left - right) <= 1);
        const int above = placed.y() - available.y();
        const int below = available.y() + available.height() - (placed.y() + panel.height());
        QVERIFY2(qAbs(3 * above - 2 * below) <= 5,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
    }

    void promptSidebar_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<PromptSidebarEdge>("edge");
        QTest::addColumn<QRect>("frame");
        // 1440x900 with a 25-high dock: upward visible frame (0, 25, 1440, 875) gives the upward
        // frames (1108, 25, 332, 760) and (0, 25, 332, 760), whose top is 900 - 785 = 115.
        QTest::newRow("right, dock at the bottom")
            << QRect(0, 0, 1440, 875) << PromptSidebarEdge::right << QRect(1108, 115, 332, 760);
        QTest::newRow("left, dock at the bottom")
            << QRect(0, 0, 1440, 875) << PromptSidebarEdge::left << QRect(0, 115, 332, 760);
        QTest::newRow("short screen fills the height")
            << QRect(0, 0, 1280, 700) << PromptSidebarEdge::right << QRect(948, 0, 332, 700);
        QTest::newRow("exactly the maximum height")
            << QRect(0, 20, 1024, 760) << PromptSidebarEdge::left << QRect(0, 20, 332, 760);
        QTest::newRow("top bar") << QRect(0, 32, 1920, 1048) << PromptSidebarEdge::right
                                 << QRect(1588, 320, 332, 760);
        QTest::newRow("second screen, left")
            << QRect(1920, 0, 1920, 1080) << PromptSidebarEdge::left << QRect(1920, 320, 332, 760);
        QTest::newRow("second screen, right")
            << QRect(1920, 0, 1920, 1080) << PromptSidebarEdge::right << QRect(3508, 320, 332, 760);
        QTest::newRow("screen up and left of the primary")
            << QRect(-1920, -200, 1920, 1080) << PromptSidebarEdge::right << QRect(-332, 120, 332, 760);
    }
    void promptSidebar()
    {
        QFETCH(QRect, available);
        QFETCH(PromptSidebarEdge, edge);
        QFETCH(QRect, frame);
        const QRect placed = PanelPlacement::promptSidebarFrame(available, edge);
        QCOMPARE(placed, frame);
        // It stands on the bottom of the area, flush with the chosen edge, and stays inside it.
        QCOMPARE(placed.y() + placed.height(), available.y() + available.height());
        if (edge == PromptSidebarEdge::right)
            QCOMPARE(placed.x() + placed.width(), available.x() + available.width());
        else
            QCOMPARE(placed.x(), available.x());
        QVERIFY(available.contains(placed));
    }
};

QTEST_GUILESS_MAIN(tst_PanelPlacement)
#include "tst_PanelPlacement.moc"
