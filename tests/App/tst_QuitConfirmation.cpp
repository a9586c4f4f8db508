// Quitting from a menu while the library cannot be written asks first, over the main window, and
// keeps the application running unless the user says otherwise.
#include "App/QuitConfirmation.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

// Each test builds its QuitConfirmation from callbacks: the number of unsaved runs, the number of
// unsaved events, the quit action and, where the wording depends on it, whether run results are
// kept. No real library is needed.
class tst_QuitConfirmation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void askedOnlyWhenSomethingWouldBeLost_data()
    {
        // Singular and plural are chosen for each count on its own, as 1 run with 2 events shows,
        // and a count of zero drops its part of the sentence.
        QTest::addColumn<qsizetype>("runs");
        QTest::addColumn<qsizetype>("events");
        QTest::addColumn<QString>("question");
        QTest::newRow("nothing kept") << qsizetype(0) << qsizetype(0) << QString();
        QTest::newRow("one run") << qsizetype(1) << qsizetype(0)
                                 << QStringLiteral("1 run result could not be saved yet. Quit anyway?");
        QTest::newRow("one event") << qsizetype(0) << qsizetype(1)
                                   << QStringLiteral("1 folder event could not be saved yet. Quit anyway?");
        QTest::newRow("both, many") << qsizetype(16) << qsizetype(20)
                                    << QStringLiteral("16 run results and 20 folder events could not be "
                                                      "saved yet. Quit anyway?");
        QTest::newRow("one and many") << qsizetype(1) << qsizetype(2)
                                      << QStringLiteral("1 run result and 2 folder events could not be saved "
                                                        "yet. Quit anyway?");
    }

    // The counts are read when the quit is asked for; the box keeps running by default (Return
    // and Escape both cancel), and only "Quit Anyway" quits, once.
    void askedOnlyWhenSomethingWouldBeLost()
    {
        QFETCH(qsizetype, runs);
        QFETCH(qsizetype, events);
        QFETCH(QString, question);
        QWidget window;
        window.resize(400, 300);
        window.show();
        int quits = 0;
        // The lambdas hold references to the locals above, which are declared first and so outlive
        // the confirmation.
        QuitConfirmation confirmation({[&] { return runs; }, [&] { return events; }, [&] { ++quits; }, {}},
                                      &window);

        confirmation.requestQuit();
        if (question.isEmpty()) {
            // With nothing to lose the quit action has already run when requestQuit() returns, and
            // no box was made.
            QCOMPARE(quits, 1);
            QVERIFY(!confirmation.presenter().dialog());
            return;
        }
        QCOMPARE(quits, 0);
        QMessageBox *box = confirmation.presenter().dialog();
        QVERIFY(box);
        QCOMPARE(box->text(), question);
        QCOMPARE(confirmation.presenter().destructiveButton()->text(), QStringLiteral("Quit Anyway"));
        // QCOMPARE needs both sides to have the same type, and defaultButton() returns the derived
        // QPushButton pointer.
        QCOMPARE(static_cast<QAbstractButton *>(box->defaultButton()),
                 confirmation.presenter().cancelButton());
        QCOMPARE(box->escapeButton(), confirmation.presenter().cancelButton());
        // Blocks the main window under the box, not every window of the application.
        QCOMPARE(box->windowModality(), Qt::WindowModal);

        // A second request while it is open asks nothing more.
        confirmation.requestQuit();
        // The same pointer shows that the open box was kept and not replaced.
        QCOMPARE(confirmation.presenter().dialog(), box);

        QTest::keyClick(box, Qt::Key_Return);
        // The box may go away only once the event loop has turned, so this is polled; the quit
        // count is read after that.
        QTRY_VERIFY(!confirmation.presenter().dialog());
        QCOMPARE(quits, 0);
        QVERIFY(!confirmation.pendingQuestion());

        confirmation.requestQuit();
        // Cancelling must not block a later request. The box is fetched again because the earlier
        // pointer belongs to the one just closed.
        box = confirmation.presenter().dialog();
        QVERIFY(box);
        confirmation.presenter().destructiveButton()->click();
        // Polled as well, so the quit action may run after click() has returned.
        QTRY_COMPARE(quits, 1);
        QVERIFY(!confirmation.pendingQuestion());
    }

    // What becomes of the run results: kept for the next start of the user's own library, lost
    // with a temporary one, which keeps nothing.
    void theRunResultsFateIsToldAsItIs()
    {
        QWidget window;
        window.show();
        // The confirmation is local to the loop body, so each pass starts without a pending
        // question.
        for (const bool kept : {true, false}) {
            QuitConfirmation confirmation(
                {[] { return qsizetype(2); }, [] { return qsizetype(0); }, [] {}, [kept] { return kept; }},
                &window);
            confirmation.requestQuit();
            QVERIFY(confirmation.pendingQuestion());
            const QString message = confirmation.pendingQuestion()->message;
            // Together the two checks demand exactly one of the phrases: with kept true the first
            // must be present and the second absent, with kept false the reverse.
            QCOMPARE(message.contains(QStringLiteral("stored at the next start")), kept);
            QCOMPARE(message.contains(QStringLiteral("Quitting loses the run results.")), !kept);
        }
    }

    void rendersInLightAndDark()
    {
        Theme theme;
        QWidget window;
        window.resize(1100, 680);
        window.show();
        // The counts of the "both, many" row, which gives the longest question in the table above.
        QuitConfirmation confirmation({[] { return qsizetype(16); }, [] { return qsizetype(20); }, [] {}, {}},
                                      &window);
        confirmation.requestQuit();
        QMessageBox *box = confirmation.presenter().dialog();
        // The box must be on screen before it is rendered; the null check comes first because the
        // wait needs a window.
        QVERIFY(box && QTest::qWaitForWindowExposed(box));
        const auto shots = ScreenshotRenderer::renderShown(*box, QStringLiteral("quit-confirmation"), theme);
        // This proves that both images were made; how they look is not compared here.
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
    }
};

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(tst_QuitConfirmation)
#include "tst_QuitConfirmation.moc"
