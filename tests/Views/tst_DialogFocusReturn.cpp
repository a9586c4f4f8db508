// The keyboard after a sheet or a dialog closes, on the X server with no window manager: nobody
// but the application gives the focus back, so a closed sheet would leave it on the root window.
#include "ScreenParts.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

class tst_DialogFocusReturn : public QObject {
    Q_OBJECT

    Theme theme;
    std::unique_ptr<SeededLibrary> library;

    static bool waitForFocusIn(QWidget *window)
    {
        return QTest::qWaitFor([window] {
            QWidget *focus = QApplication::focusWidget();
            return focus && focus->window() == window;
        });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        theme.setScheme(ColorScheme::light);
        library = std::make_unique<SeededLibrary>();
    }

    // New project from the sidebar's + by keyboard: cancelling the sheet gives the + its focus
    // back; creating one (the + is rebuilt with the list) leaves the focus in the window.
    void theProjectSheetGivesTheKeyboardBack()
    {
        ScreenParts parts(*library);
        parts.use.theme = &theme;
        const ViewEnvironment environment = parts.environment();
        MainWindowController controller(MainWindowController::Parts::from(environment));
        MainWindowView window(controller, std::make_unique<ScreenFactory>(environment));
        window.resize(1100, 680);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        for (const bool create : {false, true}) {
            auto *plus = window.findChild<QAbstractButton *>(QStringLiteral("newProjectButton"));
            QVERIFY(plus);
            plus->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(plus));
            QTest::keyClick(plus, Qt::Key_Space);
            auto *sidebar = window.findChild<SidebarView *>();
            QTRY_VERIFY(sidebar->sheetPresenter()->sheet());
            QPointer<QDialog> sheet = sidebar->sheetPresenter()->sheet();
            QVERIFY(waitForFocusIn(sheet));
            if (create) {
                auto *name = sheet->findChild<QLineEdit *>();
                QVERIFY(name);
                QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Focus Walk"));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            }
            QTRY_VERIFY(!sheet || !sheet->isVisible());
            QVERIFY2(waitForFocusIn(&window), create ? "after Create" : "after Escape");
            QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&window));
            if (!create) {
                QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(plus));
            }
        }
    }

    // Any alert the presenters open: the field that was being typed in has the keyboard again.
    void anAlertGivesTheFocusBackToItsOpener()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *first = new QLineEdit(&window);
        auto *field = new QLineEdit(&window);
        column->addWidget(first);
        column->addWidget(field);
        std::optional<QString> message;
        AlertPresenter alert(
            &window, [&] { return message; }, [&] { message.reset(); });
        window.resize(300, 120);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));

        message = QStringLiteral("The prompt could not be saved.");
        alert.refresh();
        QPointer<QMessageBox> box = alert.dialog();
        QVERIFY(box);
        QVERIFY(waitForFocusIn(box));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTRY_VERIFY(!box || !box->isVisible());
        QVERIFY(!message);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(field));
    }
};

QTEST_MAIN(tst_DialogFocusReturn)
#include "tst_DialogFocusReturn.moc"
