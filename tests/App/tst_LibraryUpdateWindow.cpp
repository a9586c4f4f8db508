/*
 * Drives the static wait function of the update window with a scripted wait callback and looks at
 * the screen from inside that callback, the one place where the test regains control during the
 * wait. What it records there is compared with the data row after the call returns.
 */
#include "App/LibraryUpdateWindow.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// The update window on screen, if any.
LibraryUpdateWindow *shownWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<LibraryUpdateWindow *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

} // namespace

class tst_LibraryUpdateWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The window shows only while a migration is under way past the delay, says what is happening,
    // and is gone once the opening has ended.
    void showsOnlyWhileTheLibraryIsUpdated_data()
    {
        QTest::addColumn<bool>("updating");
        QTest::addColumn<int>("delay");
        QTest::addColumn<bool>("shown");
        QTest::newRow("updating") << true << 0 << true;
        QTest::newRow("an ordinary opening") << false << 0 << false;
        // The callback below returns without sleeping, so its four calls finish long before 60'000
        // ms and the window must stay unseen.
        QTest::newRow("updated within the delay") << true << 60'000 << false;
    }
    void showsOnlyWhileTheLibraryIsUpdated()
    {
        QFETCH(bool, updating);
        QFETCH(int, delay);
        QFETCH(bool, shown);
        int asked = 0;
        bool seen = false;
        QString texts;
        LibraryUpdateWindow::waitShowing(
            [&](std::chrono::milliseconds) {
                // A sighting on a single call is enough; later calls overwrite the texts, so the
                // last one seen is compared.
                if (LibraryUpdateWindow *window = shownWindow()) {
                    seen = true;
                    texts = window->windowTitle() + u'|' +
                            window->findChild<QLabel *>(QStringLiteral("libraryUpdateTitle"))->text() + u'|' +
                            window->findChild<QLabel *>(QStringLiteral("libraryUpdateDetail"))->text();
                }
                // The first three calls answer false and the fourth true, giving the window
                // several turns to appear.
                return ++asked == 4;
            },
            [updating] { return updating; }, QStringLiteral("Vellumcraft"), std::chrono::milliseconds(delay));
        QCOMPARE(seen, shown);
        // A hidden window also counts as gone, since the lookup skips invisible ones.
        QVERIFY(!shownWindow());
        if (shown)
            QCOMPARE(texts, QStringLiteral("Vellumcraft|") + LibraryUpdateWindow::titleText() + u'|' +
                                LibraryUpdateWindow::detailText(QStringLiteral("Vellumcraft")));
    }
};

QTEST_MAIN(tst_LibraryUpdateWindow)
#include "tst_LibraryUpdateWindow.moc"
